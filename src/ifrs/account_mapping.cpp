#include "ifrs/account_mapping.h"

#include "core/cancel.h"
#include "core/error.h"
#include "core/value.h"
#include "tables/cursor.h"
#include "tables/session.h"
#include "tables/temp_cursor.h"
#include "ui/progress_pacer.h"
#include "ui/prompts.h"

#include <vector>

namespace ifrs {

namespace {

struct MappingRow {
    QString sections, account, accounts;  // pole1, pole2, pole3
};

// The texts between consecutive "#" of s (an empty one between two adjacent
// "#" included). What stands before the first "#" and after the last is no
// entry.
QStringList framed(const QString& s) {
    QStringList out;
    qsizetype from = s.indexOf(u'#');
    while (from >= 0) {
        const qsizetype to = s.indexOf(u'#', from + 1);
        if (to < 0) break;
        out << s.mid(from + 1, to - from - 1);
        from = to;
    }
    return out;
}

QString rows_text(qint64 done, qint64 total) {
    return QStringLiteral("Разворачиваю соответствие счетов") + u'\r' +
           QStringLiteral("обработано строк %1 из %2").arg(done).arg(total);
}

}  // namespace

QString expand_account_mapping(tables::Session& s, const QString& mapping_alias) {
    const QString target = QStringLiteral("report_tmp6");
    tables::Cursor& m = s.get(mapping_alias);
    const int i1 = m.field_or_throw(QStringLiteral("pole1"));
    const int i2 = m.field_or_throw(QStringLiteral("pole2"));
    const int i3 = m.field_or_throw(QStringLiteral("pole3"));
    const tables::FieldList fields = m.fields();
    const QString mapping_name = m.alias();
    core::EscInterrupts esc;

    // The mapping is read first, so a mapping that is itself called
    // report_tmp6 is not lost when the new one takes its name.
    std::vector<MappingRow> rows;
    ui::ProgressPacer pace;
    const qint64 total = m.reccount();
    for (m.go_top(); !m.eof(); m.skip()) {
        pace.step([&] { ui::prompts().wait(rows_text(qint64(rows.size()), total)); });
        rows.push_back({m.value(i1).as_string(), m.value(i2).as_string(), m.value(i3).as_string()});
    }

    tables::TempCursor made(s.create_cursor(target, fields));
    tables::Cursor& out = *made.get();
    const int o1 = out.field_or_throw(QStringLiteral("pole1"));
    const int o2 = out.field_or_throw(QStringLiteral("pole2"));
    const int o3 = out.field_or_throw(QStringLiteral("pole3"));
    const int onum = out.field_index(QStringLiteral("num"));
    {
        tables::Cursor::Appender add(out);
        std::vector<core::Value> values(fields.size());
        qint64 recno = 0;
        auto row = [&](const QString& p1, const QString& p2, const QString& p3) {
            values[size_t(o1)] = core::Value::memo(p1);
            values[size_t(o2)] = core::Value::memo(p2);
            values[size_t(o3)] = core::Value::memo(p3);
            if (onum >= 0) values[size_t(onum)] = core::Value::number(double(++recno), 20, 0);
            add.add(values);
        };
        qint64 done = 0;
        for (const MappingRow& r : rows) {
            pace.step([&] { ui::prompts().wait(rows_text(done, qint64(rows.size()))); });
            ++done;
            const QStringList sections = framed(r.sections);
            const bool several = sections.size() >= 2;
            // The national account, when the row names its sections.
            if (r.sections.contains(u'#')) row(QStringLiteral("НСБУ#") + r.sections, r.account, QString());
            // Each IFRS account, followed by one reclassification row per
            // section when there are several.
            for (const QString& entry : framed(r.accounts)) {
                row(QStringLiteral("МСФО#") + r.sections, r.account, entry);
                if (several)
                    for (const QString& section : sections)
                        row(QStringLiteral("Реклассификация#МСФО##") + section + u'#', r.account, entry);
            }
        }
        add.flush();
    }
    // A mapping called report_tmp6 went when the new one took its name.
    if (mapping_name.compare(target, Qt::CaseInsensitive) != 0) s.close(mapping_name);
    s.select(out.alias());
    out.go_top();
    made.hand_over();
    return target;
}

}  // namespace ifrs
