// Printing the selected text.

#include "editor/edit_box.h"
#include "editor/print_text.h"
#include "editor/text_tools.h"

#include "core/codepage.h"
#include "ui/form.h"
#include "ui/prompts.h"

#include <QPrintDialog>
#include <QPrinter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace editor {

namespace {

PrinterChooser& chooser() {
    static PrinterChooser c;
    return c;
}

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
    struct State {
        bool bold = false;
        bool skip = false;
    };
    std::vector<State> stack{State{}};
    QString run;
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
        if (c == u'\r' || c == u'\n') continue;
        if (c != u'\\') {
            if (skip_after_u > 0) {
                --skip_after_u;
                continue;
            }
            if (!stack.back().skip) run += c;
            continue;
        }
        if (++i >= rtf.size()) break;
        const QChar n = rtf[i];
        if (n == u'\\' || n == u'{' || n == u'}') {
            if (!stack.back().skip) run += n;
            continue;
        }
        if (n == u'\'') {
            const int byte = rtf.mid(i + 1, 2).toInt(nullptr, 16);
            i += 2;
            if (skip_after_u > 0) {
                --skip_after_u;
                continue;
            }
            if (!stack.back().skip) run += core::cp1251_char(static_cast<unsigned char>(byte));
            continue;
        }
        if (n == u'*') {
            stack.back().skip = true;
            continue;
        }
        if (n == u'~') {
            if (!stack.back().skip) run += QChar(0xA0);
            continue;
        }
        if (!n.isLetter()) continue;  // other control symbols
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
        if (destinations.contains(word)) {
            stack.back().skip = true;
            continue;
        }
        if (stack.back().skip) continue;
        if (word == u"par" || word == u"line") {
            flush();
            w.begin_paragraph();
        } else if (word == u"tab") {
            run += u'\t';
        } else if (word == u"b") {
            flush();
            stack.back().bold = !has_param || param != 0;
        } else if (word == u"plain") {
            flush();
            stack.back().bold = false;
        } else if (word == u"u") {
            run += QChar(static_cast<char16_t>(param < 0 ? param + 65536 : param));
            skip_after_u = 1;
        }
    }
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

std::unique_ptr<QTextDocument> print_document(const QString& fragment) {
    auto doc = std::make_unique<QTextDocument>();
    doc->setDefaultFont(QFont(QStringLiteral("Arial"), 12));
    Writer w(*doc);
    plain_part(w, QStringLiteral("Рабочий документ"), true);
    plain_part(w, QStringLiteral("Выделенный фрагмент"), true);
    if (fragment.startsWith(QStringLiteral("{\\rtf1"))) {
        rtf_part(w, fragment);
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
    struct Aside {
        QWidget* w;
        ~Aside() {
            w->setWindowState(Qt::WindowNoState);
            w->showNormal();
        }
    } aside{shown};
    shown->showMinimized();
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(QStringLiteral("Рабочий документ"));
    const bool go = chooser() ? chooser()(printer) : dialog_chooser(printer);
    if (!go) return;
    ui::prompts().wait(QStringLiteral("ждите, идет формирование отчета"));
    doc->print(&printer);
    ui::prompts().wait_clear();
}

}  // namespace editor
