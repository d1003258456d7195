#pragma once
// Small routines of the previewer: the cipher of stored mail and PDF
// passwords, the cleaning of report clauses, window titles, the printer
// checks, the program's folder, and what the output steps share (the writer
// by extension, page progress on the status line, members read as text).

#include "report/outputs.h"

#include <QByteArray>
#include <QString>

class QObject;
class QWidget;

namespace reports {

// RC4 over the bytes of text under key; the same call deciphers. An empty
// key leaves the bytes as they are.
QByteArray rc4(const QByteArray& text, const QByteArray& key);
// The same over texts taken as Windows-1251 bytes (every byte has a character,
// so a cipher text read back from a table deciphers again).
QString rc4_text(const QString& text, const QString& key);
// The key the previewer's stored secrets are enciphered with: a setting of the
// previewer's default settings, never a constant in code.
QString previewer_default_crypt_key();

// Adds message to errors, CR LF between the texts; an empty message adds nothing.
void add_error_text(QString& errors, const QString& message);
// The caption of the previewer's stop box when no title is given: the word for
// an error, a dash between 20 blanks each side, then the version.
QString error_box_caption(const QString& error_word, const QString& version);

// The clauses without the console and preview words (in upper or lower case
// only; other spellings stay).
QString cleanclauses(const QString& clauses);

// The number as a signed 32-bit integer, least significant byte first.
QByteArray num2dword(double n);

// The window's title ("" for none); getparentwindow: of the focused window.
QString getwintext(const QWidget* w);
QString getparentwindow();

// Whether printers are installed (the printer service); with none, preview
// still works and printing is disabled.
bool printers_installed();
// The printer the program prints on: the service's default until SetPrinter.
QString current_printer();
// Makes the named installed printer current; false when there is none of that name.
bool set_current_printer(const QString& name);
// Whether the printer has a tractor-feed paper bin (false when its driver does not tell).
bool isdotmatrix(const QString& printer);
// The current printer's own settings dialog; what the user accepts becomes the
// engine's default printer settings. A message when no printer is installed
// or the printer cannot be opened; false then and when cancelled.
bool setprinterprops(QWidget* parent = nullptr);
// Width and height of form number form (9 when 0) of the printer in
// thousandths of a millimetre; an empty printer name is chosen by the user
// and the sizes are shown. A form the printer lacks leaves width and height.
void getformdimensions(const QString& printer, int form, double& width, double& height, QWidget* parent = nullptr);

// The code as decimal text, four blanks and the system's message for it.
QString winapierrmsg(int code);
// The service level of a run-time version text ("" for one not in the table).
QString runtime_service_level(const QString& version);
// This program's version: its service level when the table knows the
// version text, else the version text itself.
QString getruntimeversion();
// The text of an HTML page's body ("" when the file cannot be read).
QString getinnertextfromhtml(const QString& file);
// Raises the window, maximised, and makes it the active one.
void bringwindowtofront(QWidget* w);

// A member of the object as text; "" for no object or a member it lacks.
QString member_text(QObject* o, const char* name);

// A writer's page progress on the status line ("Страница N из M"); Esc stops
// the writer.
report::OutputProgress page_status_progress();

// The file writers of the previewers' output step, by the destination's
// extension (lower case, no point); refused for any other.
enum class OutputWriter { pdf, html, word, spreadsheet_xls, spreadsheet_xml, text, csv, xl5, images, refused };
OutputWriter output_writer_for(const QString& ext);

// The folder of the running program, with a closing separator.
QString getcurpath();

}  // namespace reports
