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

// A file written beside its destination under a hidden part name and put in
// place (over an earlier file of that name) only when whole: a writer that
// is stopped, fails (a full disk) or is killed half way leaves the
// destination as it was. Parts of the destination that dead writers left go
// when the next write begins. The part file, and the part folder, go unless
// the file was placed.
class Unfinished {
public:
    explicit Unfinished(QString destination);
    ~Unfinished();
    Unfinished(const Unfinished&) = delete;
    Unfinished& operator=(const Unfinished&) = delete;
    // Where the writer writes.
    const QString& path() const { return scratch_; }
    const QString& destination() const { return destination_; }
    // A folder that goes with the file (its pictures): made under a part
    // name beside folder, written there, and put in place over an earlier
    // folder of that name just before the file, so the file never points at
    // what is not there yet; the earlier folder stays until then. Else false
    // with why.
    bool make_folder(const QString& folder, QString* error);
    // Where the writer writes the folder ("" before make_folder).
    const QString& folder_path() const { return folder_scratch_; }
    // The written file checked (written_whole; allow_empty takes an empty
    // file as whole), its folder put in place, then the file renamed over
    // the destination; else false with why.
    bool place(const QByteArray& end_mark, QString* error, bool allow_empty = false);

private:
    bool place_folder(QString* error);
    void unplace_folder();

    QString destination_, scratch_;
    QString folder_, folder_scratch_;
    QString folder_aside_;  // the earlier folder, under a part name while the file is placed
    bool folder_exchanged_ = false;
    bool placed_ = false;
};

// The folder of path exists and a file can be made there; else false with why.
bool can_create(const QString& path, QString* error);
// Opens f on the file an Unfinished writes; else false with why (naming
// the destination).
bool open_to_write(QFile& f, const Unfinished& file, QString* error);

// Why a write through f failed, in words: the system's cause (no room on
// the disk, a file larger than allowed, ...), found again when Qt has none.
QString write_failure(QFile& f);
// The same for a writer that gives no cause of its own: a disk without room
// (or the system's errno of the failure, when it is one of room or size) is
// named, else the fallback.
QString write_failure(const QString& path, const QString& fallback, int system_error = 0);

// True when the file exists and is not empty, and its last bytes hold tail
// when one is given (the end mark of the format).
bool written_whole(const QString& path, const QByteArray& tail, QString* error);

// The end of a file written with f: the last bytes written (ok: every write so
// far succeeded), f flushed and closed, then the file checked to end with
// end_mark (written_whole) and put in place. Else false with why, naming path.
bool finish_file(QFile& f, bool ok, const QByteArray& last, const QString& path, const QByteArray& end_mark,
                 Unfinished& unfinished, QString* error);

// The progress call, when there is one; false stops.
inline bool go_on(const OutputProgress& progress, int done, int total) { return !progress || progress(done, total); }

// Text for markup: & < > " escaped; characters outside Windows-1251 as
// character references, so the file can be written in that code page.
QString markup_escape(const QString& text);

}  // namespace report::output
