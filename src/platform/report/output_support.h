#pragma once
// What the file writers share: the text lines of a page, the file that is
// removed unless the writer finishes it, and the final check.

#include "report/outputs.h"

#include <QFile>
#include <QString>
#include <vector>

namespace report::output {

// The texts of a page that stand on one line (the same top), ordered by left.
struct TextLine {
    double top = 0;
    std::vector<const RenderedObject*> cells;
};
// Lines from the top of the page down; texts whose tops differ by less than
// a twentieth of an inch count as one line. Texts with no visible character
// are left out.
std::vector<TextLine> text_lines(const RenderedPage& page);

// A text that is a plain number ("-12", "1234.50", "7,5") with its value.
// Codes with a leading zero ("007") stay texts.
bool number_text(const QString& text, double* value);

// Sets the reason and answers false.
bool fail(QString* error, const QString& reason);
// The reason of a path that cannot be written.
QString cannot_write(const QString& path, const QString& why);
QString stopped_text();

// Removes the file (and the extra paths) when it goes out of scope before
// keep() is called: a writer stopped or failed half way leaves nothing.
class Unfinished {
public:
    explicit Unfinished(QString path) : path_(std::move(path)) {}
    ~Unfinished();
    Unfinished(const Unfinished&) = delete;
    Unfinished& operator=(const Unfinished&) = delete;
    void also(const QString& path) { extra_.push_back(path); }  // a file or a folder
    void keep() { kept_ = true; }

private:
    QString path_;
    std::vector<QString> extra_;
    bool kept_ = false;
};

// The folder of path exists and a file can be made there; else false with why.
bool can_create(const QString& path, QString* error);
// Opens f on path for writing from its start; else false with why.
bool open_to_write(QFile& f, const QString& path, QString* error);

// True when the file exists and is not empty, and its last bytes hold tail
// when one is given (the end mark of the format).
bool written_whole(const QString& path, const QByteArray& tail, QString* error);

// The end of a file written with f: the last bytes written (ok: every write so
// far succeeded), f flushed and closed, then the file checked to end with
// end_mark (written_whole); only then is it kept. Else false with why.
bool finish_file(QFile& f, bool ok, const QByteArray& last, const QString& path, const QByteArray& end_mark,
                 Unfinished& unfinished, QString* error);

// The progress call, when there is one; false stops.
inline bool go_on(const OutputProgress& progress, int done, int total) { return !progress || progress(done, total); }

// Text for markup: & < > " escaped; characters outside Windows-1251 as
// character references, so the file can be written in that code page.
QString markup_escape(const QString& text);

}  // namespace report::output
