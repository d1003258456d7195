// Column transformations and classification writes: a text column of every
// row in view cleaned, re-cased or set to one value, and the same done by
// num to the source table (or, when that is not open, to the mother table's
// file) in one pass joined on num. No change-history rows.

#include "core/cancel.h"
#include "core/error.h"
#include "grid/bulk_edit.h"
#include "grid/grid_model.h"
#include "grid/smart_grid.h"
#include "tables/cursor.h"
#include "tables/row_set.h"
#include "tables/session.h"
#include "ui/prompts.h"

#include <QFileInfo>
#include <QPointer>
#include <algorithm>

namespace grid {

namespace {

const QString title = QStringLiteral("Трансформация");

QString proper_case(const QString& s) {
    QString out = s;
    bool start = true;
    for (QChar& ch : out) {
        if (ch.isLetter()) ch = start ? ch.toUpper() : ch.toLower();
        start = ch == u' ';
    }
    return out;
}

}  // namespace

// The text of a column transformation (modes 1 to 9).
QString transformed_text(const QString& s, int mode) {
    QString t = s;
    switch (mode) {
        case 1: t.replace(QChar(13), QChar(32)); break;
        case 2: t.replace(u',', u'.'); break;
        case 3: t.replace(u'.', u','); break;
        case 4: t.remove(QChar(0x00A0)); break;
        case 5: t.remove(QChar(32)); break;
        case 6: t.remove(QChar(9)); break;
        case 7: t = t.toLower(); break;
        case 8: t = t.toUpper(); break;
        case 9: t = proper_case(t); break;
        default: break;
    }
    return t;
}

namespace {

// 1234567 as "1 234 567".
QString grouped(qint64 n) {
    QString s = QString::number(n);
    for (qsizetype i = s.size() - 3; i > 0 && s[i - 1].isDigit(); i -= 3) s.insert(i, u' ');
    return s;
}

// Whether a classification may go into the field: text fields only, and
// never the keys the grid and the mother table are joined on.
bool classification_target(tables::Cursor& c, int field, const QString& where) {
    const QString name = c.field_name(field);
    if (name.compare(QStringLiteral("num"), Qt::CaseInsensitive) == 0 ||
        name.compare(QStringLiteral("parent"), Qt::CaseInsensitive) == 0) {
        ui::prompts().box(
            QStringLiteral("Поле %1 - ключ записей: классификация в него не пишется.\rЗаписи не изменены").arg(name),
            title, ui::Icon::Stop);
        return false;
    }
    const char type = c.field_type(field);
    if (type != 'C' && type != 'M') {
        ui::prompts().box(QStringLiteral("Поле %1 (%2) имеет тип %3: классификация пишется только в поля типа C и M.\r"
                                         "Записи не изменены")
                              .arg(name, where, QString(QChar::fromLatin1(type))),
                          title, ui::Icon::Stop);
        return false;
    }
    return true;
}

// One run over the rows in view: field := f(its own value), in the grid's
// table and by num in the source (or mother) table. value: the text of a
// classification (its checks, the row count in the question and a closing
// message), or null for a transformation.
void column_write(smart_grid& g, SColumn* col, const std::function<core::Value(const core::Value&)>& f,
                  const QString* value) {
    // The column may belong to a window that has closed.
    const QPointer<smart_grid> grid(&g);
    const QPointer<SColumn> column(col);
    const auto gone = [&] { return !grid || !column; };
    tables::Cursor* c = g.cursor();
    if (gone() || !c || col->field() < 0) return;
    const int field = col->field();
    const QString field_name = c->field_name(field);
    const QString journal = QStringLiteral("таблица журнала %1").arg(c->alias());
    if (value) {
        if (!classification_target(*c, field, journal)) return;
    } else {
        if (ui::prompts().box(QStringLiteral("Произвести трансформацию записей?"), title, ui::Icon::Exclamation,
                              ui::Buttons::YesNo) != ui::Answer::Yes ||
            gone())
            return;
        const char type = c->field_type(field);
        if (type != 'C' && type != 'M' && type != 'V') {
            ui::prompts().box(QStringLiteral("Поле %1 не текстовое: записи не изменены").arg(field_name), title,
                              ui::Icon::Stop);
            return;
        }
    }
    const qint64 current = c->eof() ? -1 : c->recno();
    const int num = c->field_index(QStringLiteral("num"));
    bulk_edit edit(g);
    // Until the run starts nothing is written: a table's own pending changes
    // stay when the edit ends on a question or a refusal.
    struct leave_unless_run {
        bulk_edit& edit;
        bool run = false;
        ~leave_unless_run() {
            if (!run) edit.leave();
        }
    } before_run{edit};
    QString condition;
    if (!edit.condition(condition)) return;
    edit.touch(*c, journal);  // committed first
    tables::Cursor* src = num >= 0 || value ? edit.source(true) : nullptr;
    const QString mother =
        src ? QStringLiteral("материнская таблица %1")
                  .arg(src->dbf_path().isEmpty() ? src->alias() : QFileInfo(src->dbf_path()).fileName())
            : QString();
    std::vector<qint64> recnos;
    if (value) {
        if (!edit.mother_problem().isEmpty()) {
            ui::prompts().box(QStringLiteral("Материнская таблица: %1.\rЗаписи не изменены").arg(edit.mother_problem()),
                              title, ui::Icon::Stop);
            return;
        }
        int width = c->field_type(field) == 'C' ? c->field_width(field) : 0;
        QString narrow = journal;
        if (src) {
            const int mf = src->field_index(field_name);
            if (mf < 0 || src->field_index(QStringLiteral("num")) < 0 || num < 0) {
                ui::prompts().box(
                    QStringLiteral("Материнская таблица не записывается по num: нет поля %1 (%2).\rЗаписи не изменены")
                        .arg(mf < 0 && num >= 0 ? field_name : QStringLiteral("num"), num < 0 ? journal : mother),
                    title, ui::Icon::Stop);
                return;
            }
            if (!classification_target(*src, mf, mother)) return;
            if (src->field_type(mf) == 'C' && (width == 0 || src->field_width(mf) < width)) {
                width = src->field_width(mf);
                narrow = mother;
            }
        }
        if (width > 0 && value->size() > width &&
            ui::prompts().box(QStringLiteral("Значение длиннее поля %1 (%2): длина значения %3, ширина поля %4.\r"
                                             "Записать значение, обрезанное до %4 символов?")
                                  .arg(field_name, narrow)
                                  .arg(value->size())
                                  .arg(width),
                              title, ui::Icon::Exclamation, ui::Buttons::YesNo, 2) != ui::Answer::Yes)
            return;
        if (gone()) return;
        // The count goes into the question, so the rows are taken first.
        try {
            edit_run count(g, QString());
            recnos = recnos_in_view(g, *c, count);
        } catch (const core::Abandon&) {
            return;
        }
        if (gone() ||
            ui::prompts().box(QStringLiteral("Произвести трансформацию записей?\rТаблица %1, поле %2, записей: %3")
                                  .arg(c->alias().toUpper(), field_name.toUpper(), grouped(qint64(recnos.size()))),
                              title, ui::Icon::Exclamation, ui::Buttons::YesNo) != ui::Answer::Yes ||
            gone())
            return;
    }
    qint64 written = 0, written_mother = 0, missing = 0;
    bool done = false;
    before_run.run = true;
    {
        edit_run run(g, QStringLiteral("ждите, идет трансформация столбца"));
        QString stage = journal;
        try {
            if (src) edit.touch(*src, mother);
            if (!value) recnos = recnos_in_view(g, *c, run);
            std::sort(recnos.begin(), recnos.end());  // one read-ahead pass in record order
            std::vector<double> keys;
            keys.reserve(src ? recnos.size() : 0);
            qint64 i = 0;
            for_records(*c, recnos, [&](tables::Cursor& cur) {
                run.step(i++, qint64(recnos.size()), cur.alias());
                cur.replace(field, f(cur.field_value(field)));
                if (src) keys.push_back(cur.field_value(num).as_double());
            });
            written = qint64(recnos.size());
            if (src) {
                stage = mother;
                written_mother = edit.write_joined(*src, keys, field_name, f, run, missing);
            }
            done = edit.commit();
        } catch (const core::Abandon&) {
            edit.revert();
        } catch (const core::Error& e) {
            edit.revert();
            ui::prompts().box(QStringLiteral("Ошибка записи (%1): %2\rЗаписи не изменены").arg(stage, e.message()),
                              title, ui::Icon::Stop);
        }
    }
    if (!grid) return;
    back_to(*c, current);
    if (g.grid_model()) g.grid_model()->refresh();
    if (!done || !value) return;
    QString text = QStringLiteral("Трансформация выполнена.\rЗаписано строк: %1 - %2").arg(journal, grouped(written));
    if (src) {
        text += QStringLiteral("; %1 - %2").arg(mother, grouped(written_mother));
        if (missing > 0)
            text +=
                QStringLiteral("\rСтрок журнала, чей num не найден в материнской таблице: %1").arg(grouped(missing));
        if (!edit.mother_by_name().isEmpty())
            text += QStringLiteral(
                        "\rМатеринская таблица не найдена по пути окна; записана таблица %1, найденная по "
                        "имени")
                        .arg(edit.mother_by_name());
    }
    ui::prompts().box(text, title, ui::Icon::Information);
}

void classify(smart_grid& g, SColumn* col, const QString& text) {
    if (text.isEmpty()) return;
    // A run over every row in view: Esc stops it and the edit is reverted.
    core::EscInterrupts esc;
    // The value is written as a value, never as text of a statement.
    column_write(
        g, col,
        [text](const core::Value& old) -> core::Value {
            return old.is_memo() ? core::Value::memo(text) : core::Value::text(text);
        },
        &text);
}

}  // namespace

void smart_grid::pupdate(SColumn* column, int kind) {
    core::EscInterrupts esc;
    if (kind < 1 || kind > 9) return;
    column_write(
        *this, column,
        [kind](const core::Value& v) -> core::Value {
            const QString t = transformed_text(v.as_string(), kind);
            return v.is_memo() ? core::Value::memo(t) : core::Value::text(t);
        },
        nullptr);
}

void smart_grid::pupdate2(SColumn* column, int, const QString& value) { classify(*this, column, value); }
void smart_grid::pupdate3(SColumn* column, int, const QString& value) { classify(*this, column, value); }
void smart_grid::pupdate4(SColumn* column, int, const QString& value) { classify(*this, column, value); }

}  // namespace grid
