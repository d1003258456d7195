#pragma once
// The file search behind the file manager's list: the entries of a folder
// (and its sub-folders) whose names match a mask and, optionally, whose
// contents hold given texts. A walk over std::filesystem, run on a worker
// thread while the window shows progress and lets Esc stop it.
//
// What the walk reports, folder by folder (depth first, names in order):
// - one ".." entry per searched folder (its folder path is that folder),
//   when the mask takes the name ".." and no text is asked for;
// - each file of the folder that the mask takes and that holds the texts;
// - then the sub-folders' entries, when sub-folders are searched.
// Symbolic links are never followed out of the searched tree: a link whose
// target lies outside it is passed over, and a link to a folder is never
// entered (so no loop can arise). Only regular files are ever read.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <vector>

namespace filetools {

// The Windows file attribute bits the list's exclusions test.
namespace attr {
constexpr quint32 read_only = 1;  // no write permission for the owner
constexpr quint32 hidden = 2;  // a name beginning with a point
constexpr quint32 system = 4;  // neither a regular file nor a folder (device, pipe, socket)
constexpr quint32 directory = 16;
constexpr quint32 archive = 32;  // every regular file
}  // namespace attr

struct SearchSettings {
    QString folder;  // this system's folder path, ending with a separator
    QString mask = QStringLiteral("*.*");  // letters case ignored; "*.*" and "*" take every name
    bool sub_folders = false;
    QStringList texts;  // up to three; empty ones are left out
    bool whole_words = false;
    bool ignore_case = true;
    bool all_texts = false;  // false: any of the texts
};

struct FoundEntry {
    QString folder;  // ends with "/"
    QString name;
    quint32 attributes = 0;
};

// Shared between the walk and the thread that watches it.
struct SearchControl {
    std::atomic<bool> stop{false};
    std::atomic<qint64> files{0};  // files looked at
    std::atomic<qint64> found{0};
};

// The walk, on the calling thread. Stops early (with what it has) when
// control->stop is set. A folder that does not exist gives nothing.
std::vector<FoundEntry> search_files(const SearchSettings& settings, SearchControl* control = nullptr);

// Whether the mask takes the name: '*' any run, '?' one character.
bool mask_matches(const QString& mask, const QString& name);

// Whether the file holds the texts as the settings ask. Texts are looked for
// in Windows-1251 and, where that differs, in UTF-8.
class TextMatcher {
public:
    explicit TextMatcher(const SearchSettings& settings);
    bool active() const { return !needles_.empty(); }
    bool file_matches(const QString& path) const;
    // The same over bytes in memory (the whole content).
    bool bytes_match(const QByteArray& content) const;

private:
    struct Needle {
        QByteArray bytes;  // folded when case is ignored
        bool utf8 = false;
        int text = 0;  // which text it stands for
    };
    // Marks the texts found in buf[0, n); at_start and at_end: the block
    // begins or ends the file.
    void scan(const char* buf, qsizetype n, bool at_start, bool at_end, std::vector<char>& found) const;
    bool done(const std::vector<char>& found) const;

    std::vector<Needle> needles_;
    int texts_ = 0;
    bool whole_words_ = false, ignore_case_ = false, all_ = false, any_utf8_ = false;
    int longest_ = 0;
    // Scratch buffers, kept between files (one matcher serves one thread).
    mutable QByteArray buf_, fold_cp_, fold_utf8_;
};

// The search component of the file manager: its settings, a run on a worker
// thread, the entries found and the opening of one for editing.
class FileSearch {
public:
    SearchSettings settings;

    // Runs the walk on a worker thread. On this thread, progress is called
    // about every 100 ms (first at once) and Esc may stop the run: then the
    // walk is stopped and core::Abandon goes on up. Answers the entry count.
    qint64 run(const std::function<void(const SearchControl&)>& progress = {});
    const std::vector<FoundEntry>& entries() const { return entries_; }
    qint64 count() const { return static_cast<qint64>(entries_.size()); }

    // Opens the entry's file in the program's text editor.
    static void edit(const FoundEntry& entry);

private:
    std::vector<FoundEntry> entries_;
};

}  // namespace filetools
