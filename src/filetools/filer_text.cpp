// The file manager's "Файл" pad: texts loaded into the view page's rich-text
// box (Windows-1251 or DOS, code page 866), added to what it holds, and saved
// from it in either code page. A saved file is written beside its place and
// put there only when whole.

#include "filetools/filer.h"

#include "core/codepage.h"
#include "filetools/rich_text_box.h"
#include "ui/prompts.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QSaveFile>
#include <QTabWidget>

namespace filetools {

namespace {

// Code page 866 from 0x80 on; below it ASCII.
const char16_t dos_high[128 + 1] =
    u"АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯабвгдежзийклмноп"
    u"░▒▓│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀"
    u"рстуфхцчшщъыьэюяЁёЄєЇїЎў°∙·√№¤■\u00A0";

QString text_for_box(const QByteArray& bytes, bool dos) { return dos ? from_cp866(bytes) : core::from_cp1251(bytes); }

QString default_chooser(QWidget* parent, bool save) {
    QFileDialog d(parent);
    d.setObjectName(save ? QStringLiteral("filer_save_text") : QStringLiteral("filer_load_text"));
    d.setOption(QFileDialog::DontUseNativeDialog);
    d.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    d.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    d.setNameFilter(QStringLiteral("Текстовые файлы (*.txt *.prn *.csv *.log);;Все файлы (*)"));
    ui::prompts().run_modal(&d);
    const QStringList files = d.result() == QDialog::Accepted ? d.selectedFiles() : QStringList();
    return files.isEmpty() ? QString() : files.first();
}

}  // namespace

QString from_cp866(const QByteArray& bytes) {
    QString out;
    out.reserve(bytes.size());
    for (char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        out += b < 0x80 ? QChar(b) : QChar(dos_high[b - 0x80]);
    }
    return out;
}

QByteArray to_cp866(QStringView text) {
    QByteArray out;
    out.reserve(text.size());
    for (QChar c : text) {
        if (c.unicode() < 0x80) {
            out += char(c.unicode());
            continue;
        }
        char b = '?';
        for (int i = 0; i < 128; ++i)
            if (dos_high[i] == c.unicode()) {
                b = char(0x80 + i);
                break;
            }
        out += b;
    }
    return out;
}

filer::TextChooser& filer::text_chooser() {
    static TextChooser c;
    return c;
}

void filer::action(int code) {
    const bool save = code == 13 || code == 14;
    const bool dos = code == 12 || code == 14;
    if (code != 11 && code != 12 && code != 13 && code != 14 && code != 16) return;
    const QString file = text_chooser() ? text_chooser()(this, save) : default_chooser(this, save);
    if (file.isEmpty()) return;
    if (save) {
        // CR LF at every line end, as the program's texts have them.
        QString text = oleRTF->toPlainText();
        text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
        QSaveFile out(file);
        const QByteArray bytes = dos ? to_cp866(text) : core::to_cp1251(text);
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) {
            ui::prompts().box(QStringLiteral("Файл %1 не записан: %2").arg(file, out.errorString()),
                              QStringLiteral("сообщение"), ui::Icon::Exclamation);
            return;
        }
        ui::prompts().status(QStringLiteral("Текст записан в файл %1").arg(file));
        return;
    }
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) {
        ui::prompts().box(QStringLiteral("Файл %1 не открывается: %2").arg(file, in.errorString()),
                          QStringLiteral("сообщение"), ui::Icon::Exclamation);
        return;
    }
    QString text = text_for_box(in.readAll(), dos);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (code == 16) {
        oleRTF->moveCursor(QTextCursor::End);
        oleRTF->insertPlainText(text);
    } else {
        oleRTF->setPlainText(text);
    }
    // The text is shown where it went.
    if (QWidget* page = oleRTF->parentWidget()) Pageframe1->setCurrentWidget(page);
}

}  // namespace filetools
