// Printing the selected text.

#include "editor/edit_box.h"
#include "editor/print_text.h"
#include "editor/text_tools.h"

#include "editor/tools_run_context.h"

#include "core/codepage.h"
#include "core/error.h"
#include "core/scope_exit.h"
#include "core/vars.h"
#include "tables/cursor.h"
#include "tables/session.h"
#include "tables/session_scope.h"
#include "ui/form.h"
#include "ui/members.h"
#include "ui/object_classes.h"
#include "ui/prompts.h"
#include "ui/wait_scope.h"

#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace editor {

namespace {

// Empty until set_printer_chooser() fills it; print_selection() then asks it in place of the
// printer dialog.
PrinterChooser& chooser() {
    static PrinterChooser c;
    return c;
}

// The one source of character formats for the printed document: family and size are fixed and only
// the weight varies, so fonts, sizes and colours in a rich-text fragment do not reach the paper.
QTextCharFormat base_format(bool bold) {
    QTextCharFormat f;
    f.setFontFamilies({QStringLiteral("Arial")});
    f.setFontPointSize(12);
    f.setFontWeight(bold ? QFont::Bold : QFont::Normal);
    return f;
}

// Writes paragraphs into the document; the first one fills the empty block
// a new document starts with.
class Writer {
public:
    explicit Writer(QTextDocument& doc) : cur_(&doc) {}
    void text(const QString& s, const QTextCharFormat& f) {
        if (s.isEmpty()) return;
        started_ = true;
        cur_.insertText(s, f);
    }
    // The first call adds no block, else the page would open with an empty line. Later blocks
    // start in the normal weight, so an empty paragraph after a bold heading does not inherit
    // bold.
    void begin_paragraph() {
        if (started_) cur_.insertBlock(QTextBlockFormat(), base_format(false));
        started_ = true;
    }

private:
    QTextCursor cur_;
    bool started_ = false;
};

// Plain text: one paragraph per line (CR, LF or CR LF), then an empty one.
void plain_part(Writer& w, const QString& text, bool bold) {
    QString t = text;
    // The pair has to be folded first. With single CRs replaced before it, each CR LF would become
    // two line ends and give an extra empty paragraph.
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(u'\r', u'\n');
    const QTextCharFormat f = base_format(bold);
    for (const QString& line : t.split(u'\n')) {
        w.begin_paragraph();
        w.text(line, f);
    }
    w.begin_paragraph();
}

// The rich text of the fragment: groups, \par, \line, \tab, \b, \plain,
// \'hh, \uN, escaped characters; destinations (font and colour tables,
// \*...) are left out.
void rtf_part(Writer& w, const QString& rtf) {
    // What a group can change. "{" pushes a copy of the current state and "}" drops it, so bold or
    // skip set inside a group ends with that group, while inner groups inherit it.
    struct State {
        bool bold = false;
        bool skip = false;
    };
    // The bottom state serves text outside groups. It is not popped even on a surplus "}", so
    // stack.back() stays valid.
    std::vector<State> stack{State{}};
    QString run;
    // run gathers text of one weight and is written with the bold now on the stack. It therefore
    // has to be flushed before the stack or bold changes: in {\b Sum} total, flushing after the
    // pop would print Sum in normal weight.
    auto flush = [&] {
        if (run.isEmpty()) return;
        w.text(run, base_format(stack.back().bold));
        run.clear();
    };
    static const QStringList destinations = {"fonttbl", "colortbl", "stylesheet", "info",      "pict",
                                             "header",  "footer",   "object",     "listtable", "listoverridetable"};
    int skip_after_u = 0;
    w.begin_paragraph();
    for (qsizetype i = 0; i < rtf.size(); ++i) {
        const QChar c = rtf[i];
        if (c == u'{') {
            flush();
            stack.push_back(stack.back());
            continue;
        }
        if (c == u'}') {
            flush();
            if (stack.size() > 1) stack.pop_back();
            continue;
        }
        // Raw line ends only wrap the rich-text source; paragraphs come from \par and \line.
        if (c == u'\r' || c == u'\n') continue;
        if (c != u'\\') {
            if (skip_after_u > 0) {
                --skip_after_u;
                continue;
            }
            if (!stack.back().skip) run += c;
            continue;
        }
        // A lone backslash at the very end has nothing to escape; the loop stops and the text
        // gathered so far is still flushed.
        if (++i >= rtf.size()) break;
        const QChar n = rtf[i];
        if (n == u'\\' || n == u'{' || n == u'}') {
            if (!stack.back().skip) run += n;
            continue;
        }
        if (n == u'\'') {
            // Two hex digits give one Windows-1251 byte: \'c1 is 193, the letter Б. i stands on
            // the apostrophe, so adding 2 leaves it on the last digit and the loop steps on from
            // there.
            const int byte = rtf.mid(i + 1, 2).toInt(nullptr, 16);
            i += 2;
            if (skip_after_u > 0) {
                --skip_after_u;
                continue;
            }
            if (!stack.back().skip) run += core::cp1251_char(static_cast<unsigned char>(byte));
            continue;
        }
        // Hides the rest of this group and the groups inside it, up to the closing brace that pops
        // the state.
        if (n == u'*') {
            stack.back().skip = true;
            continue;
        }
        if (n == u'~') {
            if (!stack.back().skip) run += QChar(0xA0);
            continue;
        }
        if (!n.isLetter()) continue;  // other control symbols
        // A control word is letters, an optional signed number and at most one blank that belongs
        // to it. For \fs24 Sum, j stops after "fs", k after "24" and then past the blank; i = k -
        // 1 lets the loop's own step land on S. A second blank would be text.
        qsizetype j = i;
        while (j < rtf.size() && rtf[j].isLetter() && rtf[j].unicode() < 128) ++j;
        const QString word = rtf.mid(i, j - i);
        qsizetype k = j;
        if (k < rtf.size() && rtf[k] == u'-') ++k;
        while (k < rtf.size() && rtf[k].isDigit()) ++k;
        const bool has_param = k > j;
        const int param = has_param ? rtf.mid(j, k - j).toInt() : 0;
        if (k < rtf.size() && rtf[k] == u' ') ++k;
        i = k - 1;
        // Tested before the skip check below, so the state is marked even when an outer group is
        // already hidden.
        if (destinations.contains(word)) {
            stack.back().skip = true;
            continue;
        }
        // Placed after the whole word has been consumed; leaving earlier would let its letters be
        // read as text.
        if (stack.back().skip) continue;
        if (word == u"par" || word == u"line") {
            flush();
            w.begin_paragraph();
        } else if (word == u"tab") {
            run += u'\t';
        } else if (word == u"b") {
            flush();
            // \b and \b1 switch bold on, \b0 switches it off.
            stack.back().bold = !has_param || param != 0;
        } else if (word == u"plain") {
            flush();
            stack.back().bold = false;
        } else if (word == u"u") {
            // The number is a signed 16-bit one, so upper code units come as negatives: -3913 +
            // 65536 = 61623, which is U+F0B7.
            run += QChar(static_cast<char16_t>(param < 0 ? param + 65536 : param));
            skip_after_u = 1;
        }
    }
    // Text after the last \par or brace is still in run.
    flush();
}

bool dialog_chooser(QPrinter& printer) {
    QPrintDialog dialog(&printer);
    dialog.setWindowTitle(QStringLiteral("Печать выделенного фрагмента"));
    ui::prompts().run_modal(&dialog);
    return dialog.result() == QDialog::Accepted;
}

}  // namespace

void set_printer_chooser(PrinterChooser c) { chooser() = std::move(c); }

// Makes only the body of a rich text; the header and closing brace come from row_rtf(). Both kinds
// of line end are first folded to "\n", so each break gives one \par.
QString rtf_text(const QString& text) {
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(u'\r', u'\n');
    QString out;
    for (const QChar ch : t) {
        if (ch == u'\n')
            out += QStringLiteral("\\par ");
        else if (ch == u'\t')
            out += QStringLiteral("\\tab ");
        else if (ch == u'\\' || ch == u'{' || ch == u'}')
            out += u'\\' + QString(ch);
        else if (ch.unicode() < 128)
            out += ch;
        else if (const int b = core::cp1251_byte(ch); b >= 0)
            out += QStringLiteral("\\'%1").arg(b, 2, 16, QLatin1Char('0'));
        else
            out += QStringLiteral("\\u%1?").arg(int(qint16(ch.unicode())));
    }
    return out;
}

QString row_rtf(const QString& text, bool bold) {
    // A text that is already rich text is used as it is, and bold then has no effect. Any other
    // text is escaped and wrapped.
    QString rtf = text.startsWith(QStringLiteral("{\\rtf1"))
                      ? text
                      : QStringLiteral(
                            "{\\rtf1\\ansi\\ansicpg1251\\deff0{\\fonttbl{\\f0\\fswiss\\fcharset204 "
                            "Arial;}}\\pard\\plain\\f0\\fs24") +
                            (bold ? QStringLiteral("\\b ") : QStringLiteral(" ")) + rtf_text(text) +
                            QStringLiteral("\\par }");
    // One empty paragraph more at the end.
    rtf.replace(QStringLiteral("\\par }"), QStringLiteral("\\par \r\n\\par }"));
    return rtf;
}

namespace {

// The report table of the print: the headings and the fragment as rich text.
tables::Cursor& make_plan2(tables::Session& s, const QString& fragment) {
    tables::Cursor& p = s.create_cursor(QStringLiteral("plan2"), {{"Name", 'C', 254},
                                                                  {"cod", 'N', 9},
                                                                  {"m_memo", 'M'},
                                                                  {"nar", 'C', 50},
                                                                  {"primech", 'M'},
                                                                  {"nstr", 'N', 20},
                                                                  {"primo", 'M'},
                                                                  {"bold", 'N', 1},
                                                                  {"pic", 'W'}});
    const struct {
        QString memo, primech;
        int bold;
    } rows[] = {{QStringLiteral("Рабочий документ"), QStringLiteral("1"), 1},
                {QStringLiteral("Выделенный фрагмент"), QStringLiteral("Результаты процедур"), 1},
                {fragment, QString(), 0}};
    // Only m_memo, primech and bold are filled. The bold flag also decides whether row_rtf()
    // writes \b.
    for (const auto& r : rows) {
        QHash<QString, core::Value> rec;
        rec.insert(QStringLiteral("m_memo"), core::Value::memo(row_rtf(r.memo, r.bold == 1)));
        rec.insert(QStringLiteral("primech"), core::Value::memo(r.primech));
        rec.insert(QStringLiteral("bold"), core::Value::number(r.bold, 1, 0));
        p.append(rec);
    }
    p.go_top();
    return p;
}

// The print through the program's previewer: plan2 over the layout of the
// editor; false when the program has no previewer to hand it to.
bool preview_selection(ToolHost& h, const QString& fragment) {
    // Leaving before anything is created lets print_selection() go on to the printer with nothing
    // to undo.
    if (!ui::is_object_class(QStringLiteral("PreviewHelper"))) return false;
    ui::Form* w = h.window;
    tables::Session& s = tables::session(tools::int_member(w, QStringLiteral("PageN"), w->data_session()));
    // 2. For the layout to read.
    tools::publish(QStringLiteral("c_name_k"), core::Value::logical(false));
    // 3.-5. plan2, the layout and the previewer; plan2 goes when the preview returns, also on a failure.
    const int selected = s.selected_area();
    QString made;
    // Set up before plan2 exists: if make_plan2() throws, made is still empty, nothing is closed,
    // and the selected area is restored all the same. Being declared before the layout and the
    // previewer, it runs after both are gone.
    core::ScopeExit close_plan2([&s, &made, selected] {
        tables::Cursor* p = made.isEmpty() ? nullptr : s.cursor(QStringLiteral("plan2"));
        // The path is compared, not just the alias, so a different table that goes by the name
        // plan2 by then stays open.
        if (p && p->dbf_path() == made) s.close(QStringLiteral("plan2"));
        try {
            s.select(selected);
        } catch (const core::Error&) {}
        if (core::vars().exists(QStringLiteral("_gopreview")))
            core::vars().set(QStringLiteral("_gopreview"), core::Value::logical(false));
    });
    made = make_plan2(s, fragment).dbf_path();
    s.select(QStringLiteral("plan2"));
    const bool result = h.kind == EditorKind::result || h.kind == EditorKind::result_child;
    const QString layout_name = result ? QStringLiteral("rtfSample") : QStringLiteral("rtfSample5");
    std::unique_ptr<QObject> layout(ui::make_object(layout_name, w));
    // QPointer becomes null if the previewer is destroyed while it runs. The release then deletes
    // a null pointer, which does nothing, instead of deleting the object twice.
    QPointer<QObject> helper = ui::make_object(QStringLiteral("PreviewHelper"), w);
    core::ScopeExit release([&helper] { delete helper.data(); });
    if (ui::Form* main = tools::main_window(w))
        ui::set_member(helper, QStringLiteral("fform"), core::Value::object(main));
    ui::set_member(helper, QStringLiteral("ccodepage"), core::Value::text(QStringLiteral("CP1251")));
    ui::set_member(helper, QStringLiteral("ctitle"),
                   core::Value::text(QStringLiteral("Предварительный просмотр отчета")));
    // If no layout object could be made, its class name serves as the report name.
    const QString report = layout ? layout->property("reportname").toString() : layout_name;
    ui::call_member(helper, QStringLiteral("AddReport"), {core::Value::text(report)});
    ui::WaitScope wait;
    ui::prompts().wait(QStringLiteral("ждите, идет формирование отчета"));
    const tables::SessionScope in_session(s);
    ui::call_member(helper, QStringLiteral("RunReport"), {});
    return true;
}

}  // namespace

std::unique_ptr<QTextDocument> print_document(const QString& fragment) {
    auto doc = std::make_unique<QTextDocument>();
    doc->setDefaultFont(QFont(QStringLiteral("Arial"), 12));
    Writer w(*doc);
    plain_part(w, QStringLiteral("Рабочий документ"), true);
    plain_part(w, QStringLiteral("Выделенный фрагмент"), true);
    if (fragment.startsWith(QStringLiteral("{\\rtf1"))) {
        rtf_part(w, fragment);
        // plain_part() ends with an empty paragraph of its own and rtf_part() does not; this gives
        // both kinds of fragment the same ending.
        w.begin_paragraph();
    } else {
        plain_part(w, fragment, false);
    }
    return doc;
}

void print_selection(ToolHost& h) {
    const QString fragment = h.box->selected_text();
    if (fragment.trimmed().isEmpty()) return;
    std::unique_ptr<QTextDocument> doc = print_document(fragment);
    // The editor steps aside while printing and comes back in its normal size.
    QWidget* shown = h.window->sub_window() ? static_cast<QWidget*>(h.window->sub_window()) : h.window;
    // The work is in the destructor, so a finished preview, a refused printer dialog and an
    // exception all bring the window back.
    struct Aside {
        QWidget* w;
        ~Aside() {
            w->setWindowState(Qt::WindowNoState);
            w->showNormal();
        }
    } aside{shown};
    shown->showMinimized();
    // True means the previewer has taken the fragment, and doc is then dropped unprinted.
    if (preview_selection(h, fragment)) return;
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(QStringLiteral("Рабочий документ"));
    // A chooser that was set replaces the dialog. Either may change the printer's settings through
    // the reference, and false cancels the print.
    const bool go = chooser() ? chooser()(printer) : dialog_chooser(printer);
    if (!go) return;
    ui::prompts().wait(QStringLiteral("ждите, идет формирование отчета"));
    doc->print(&printer);
    ui::prompts().wait_clear();
}

}  // namespace editor
