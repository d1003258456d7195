/*
 * Supplies the command skeletons and the Russian audit phrases that the tools menu puts into an
 * edit box. command_template and audit_phrase are lookups by bar number that keep no state; a
 * number they do not know gives an empty string, which insert_template and insert_phrase take as
 * nothing to insert. Commands are put together from small helpers around the alias, phrases from
 * fixed wording. Several commands hold gaps, such as a bare WHERE, that must be filled in before
 * the text can run.
 */
#include "editor/templates.h"

#include "tables/literal.h"

namespace editor {

namespace {

const QChar cr = u'\r';

// A result into a new cursor with a fresh name, a real writable table.
const QString into_result = QStringLiteral(" into cursor (UNIQUE_NAME()) READWRITE");

// The alias goes in as a quoted literal here, since it is an argument of a function call;
// make_current and the FROM clauses write it bare, as a name.
QString buffering(const QString& alias) {
    return QStringLiteral("=CURSORSETPROP('Buffering', 5, ") + tables::literal(alias) + u')';
}
QString make_current(const QString& alias) { return QStringLiteral("SELECT ") + alias; }
const QString commit_all = QStringLiteral("=TABLEUPDATE(.T.)");

}  // namespace

// Bars 2, 7 and 8 change rows and share one frame: buffering is set first, the statement follows,
// then the alias is selected, because TABLEUPDATE names no table itself. For the alias sales, bar
// 7 gives four lines parted by three CRs: the CURSORSETPROP call, "Delete FROM sales WHERE",
// "SELECT sales" and "=TABLEUPDATE(.T.)".
QString command_template(int bar, const QString& a) {
    switch (bar) {
        case 1: return make_current(a) + cr + QStringLiteral(" SET RELATION TO korr INTO ") + a;
        case 2:
            return buffering(a) + cr + QStringLiteral(" UPDATE Customer SET korr = ... FROM ") + a +
                   QStringLiteral(" WHERE ") + cr + make_current(a) + cr + u' ' + commit_all;
        // The brackets list the other join kinds to swap in, so the text is no valid query until
        // one kind is kept and the brackets are gone.
        case 3:
            return QStringLiteral(" sele a.*,b.* from ") + a +
                   QStringLiteral(" a LEFT JOIN (FULL JOIN, INNER JOIN, RIGHT JOIN) t_table2 b on a.date = b.date") +
                   into_result;
        // The closing "group by order by" names no columns: each keyword has to be completed or
        // removed. Bar 6 ends the same way.
        case 4:
            return QStringLiteral(" sele a.*,b.* from ") + a + QStringLiteral(" a, t_table2 b where a.date = b.date") +
                   into_result + QStringLiteral(" group by order by ");
        case 5:
            return QStringLiteral(" sele * from ") + a + QStringLiteral(" union all sele * from ") + a + into_result;
        case 6:
            return QStringLiteral(" sele * from ") + a + QStringLiteral(" where ISNULL()") + into_result +
                   QStringLiteral(" group by order by ");
        case 7:
            return buffering(a) + cr + QStringLiteral(" Delete FROM ") + a + QStringLiteral(" WHERE ") + cr +
                   make_current(a) + cr + u' ' + commit_all;
        case 8:
            return buffering(a) + cr + QStringLiteral(" Insert into ") + a + QStringLiteral(" (cname) ") + cr +
                   QStringLiteral("select cname from ") + a + QStringLiteral(" where ") + cr + make_current(a) + cr +
                   u' ' + commit_all;
        default: return {};
    }
}

// The sixth entry is two adjacent literals that the language joins into one line; a comma between
// them would make twelve lines.
QStringList audit_procedure_lines() {
    return {
        QStringLiteral("Источник аудиторской процедуры по существу:"),
        QStringLiteral("внутренний (клиента), внешний (контрагента), альтернативный (аудитора)"),
        QStringLiteral("Оценка аудиторской процедуры по существу - средняя:"),
        QStringLiteral("профессиональный скептицизм, использование документов клиента"),
        QStringLiteral("процедуры"),
        QStringLiteral("тесты средств контроля и процедуры по существу, включая систему внутреннего контроля, "
                       "в отношении предпосылок подготовки финансовой отчетности"),
        QStringLiteral("сплошная проверка, обзор и анализ записей и документов, сравнение, SQL-выборки"),
        QStringLiteral("сегмент"),
        QStringLiteral(
            "операции на счетах бухгалтерского учета отражены в соответствии с требованиями законодательства"),
        QStringLiteral("заключение"),
        QStringLiteral("нарушений не установлено"),
    };
}

// The short list is checked before the lookup: bar 20 still gives its phrase, bar 21 gives "". The
// same limit stands in phrase_offered of the tools menu, and the two must move together.
QString audit_phrase(int bar, bool short_list) {
    if (short_list && bar > 20) return {};
    auto two = [](const char* head, const char* topic, bool closing) {
        return QString::fromUtf8(head) + cr + QString::fromUtf8(topic) + (closing ? QString(cr) : QString());
    };
    switch (bar) {
        case 1: return QStringLiteral(" выборочным ");
        case 2: return QStringLiteral(" сплошным ");
        case 3: return QStringLiteral(" комбинированным (выборочный в сочетании со сплошным) ");
        case 4: return two("для сведения ", "особенности работы программы ", true);
        case 5: return two("для сведения ", "смена МОЛ ", true);
        case 6:
            return QStringLiteral("сегмент  ") + cr +
                   QStringLiteral(
                       "операции на счетах бухгалтерского учета отражены с нарушением требований "
                       "законодательства") +
                   cr + QStringLiteral("ситуация") + cr + QStringLiteral("заключение") + cr;
        case 7: return QStringLiteral("на контроль  ") + cr;
        case 8: return QStringLiteral("вопрос  ") + cr;
        case 9: return QStringLiteral("рекомендации  ") + cr;
        case 10: return two("на контроль", "где документы", true);
        case 11: return two("на контроль", "какое основание", true);
        case 12: return QStringLiteral("для сведения") + cr;
        case 13: return QStringLiteral("ответ") + cr;
        // Joining eleven lines puts ten CRs between them; the added one ends the last line, so
        // text that follows starts on a new line.
        case 14: return audit_procedure_lines().join(cr) + cr;
        // Bars 15 to 18 pass false and get no closing CR, so whatever follows the insertion
        // continues on the topic's own line.
        case 15: return two("для сведения", "4 кратное превышение", false);
        case 16: return two("для сведения", "переходящий отпуск", false);
        case 17: return two("для сведения", "пособие", false);
        case 18: return two("для сведения", "особенности работы программы", false);
        case 19: return two("на контроль", "производственный характер не подтвержден", true);
        case 20: return two("на контроль", "учет подлежит восстановлению", true);
        case 21: return two("на контроль", "нет подписи", true);
        case 22: return two("на контроль", "нет кассового (товарного) чека", true);
        case 23: return QStringLiteral(" больничный") + cr + QStringLiteral("DATE(2013,5,12)-DATE(2013,6,12)") + cr;
        default: return {};
    }
}

}  // namespace editor
