/*
 * Walks a folder tree and collects the entries whose names fit a mask and whose bytes hold the
 * wanted texts. FileSearch::run starts search_files on a worker thread; that builds a Walker,
 * which lists each folder, tests names with mask_matches and contents with its TextMatcher, and
 * gathers the hits. The two threads share the atomic counters and stop flag of SearchControl while
 * the walk runs; the result and any exception pass over under a mutex at its end. The worker must
 * be joined before run's locals go, since it works on them by reference.
 */
#include "filetools/file_search.h"

#include "core/cancel.h"
#include "core/codepage.h"
#include "core/scope_exit.h"
#include "core/wildcard.h"
#include "ui/forms.h"

#include <QFile>
#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <sys/stat.h>
#include <filesystem>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace filetools {

namespace {

// Windows-1251 letters to lower case, byte for byte (ASCII, А-Я, Ё).
const std::array<unsigned char, 256>& cp_fold_table() {
    // Built on the first call and constant afterwards; C++ makes this initialisation safe between
    // threads. Capitals move up by 32, so 0xC0 becomes 0xE0, while 0xA8 lies outside that block
    // and needs its own entry.
    static const auto table = [] {
        std::array<unsigned char, 256> t{};
        for (int i = 0; i < 256; ++i) t[i] = static_cast<unsigned char>(i);
        for (int c = 'A'; c <= 'Z'; ++c) t[c] = static_cast<unsigned char>(c + 32);
        for (int c = 0xC0; c <= 0xDF; ++c) t[c] = static_cast<unsigned char>(c + 32);
        t[0xA8] = 0xB8;
        return t;
    }();
    return table;
}

// One byte in gives one byte out, so a position in the folded copy is the same position in the
// original. scan relies on this when it looks at the bytes around a match.
void fold_cp(const char* in, qsizetype n, QByteArray& out) {
    const auto& t = cp_fold_table();
    out.resize(n);
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    const auto* i = reinterpret_cast<const unsigned char*>(in);
    for (qsizetype k = 0; k < n; ++k) o[k] = t[i[k]];
}

// UTF-8 to lower case for ASCII and the Cyrillic letters (each keeps its
// length in bytes: А-П D0 90-9F -> D0 B0-BF, Р-Я D0 A0-AF -> D1 80-8F,
// Ё D0 81 -> D1 91).
void fold_utf8(const char* in, qsizetype n, QByteArray& out) {
    out.resize(n);
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    const auto* i = reinterpret_cast<const unsigned char*>(in);
    for (qsizetype k = 0; k < n; ++k) {
        const unsigned char c = i[k];
        if (c >= 'A' && c <= 'Z') {
            // Stepping is by bytes, but a D0 pair is handled as one and its second byte skipped
            // below. A D0 that ends the block has no partner and is copied as it is; the overlap
            // of file_matches brings that letter whole in the next block.
            o[k] = c + 32;
        } else if (c == 0xD0 && k + 1 < n) {
            const unsigned char d = i[k + 1];
            if (d >= 0x90 && d <= 0x9F) {
                o[k] = 0xD0;
                o[k + 1] = d + 0x20;
            } else if (d >= 0xA0 && d <= 0xAF) {
                o[k] = 0xD1;
                o[k + 1] = d - 0x20;
            } else if (d == 0x81) {
                o[k] = 0xD1;
                o[k + 1] = 0x91;
            } else {
                o[k] = c;
                o[k + 1] = d;
            }
            ++k;
        } else {
            o[k] = c;
        }
    }
}

// Decides where a word ends for whole-word search. In UTF-8 every byte from 0x80 up counts as part
// of a word, so non-ASCII punctuation does too; in Windows-1251 the high bytes that count are the
// letters from 0xC0 up and the pair 0xA8, 0xB8.
bool word_byte(unsigned char c, bool utf8) {
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_') return true;
    if (utf8) return c >= 0x80;
    return c >= 0xC0 || c == 0xA8 || c == 0xB8;
}

// Compares name by name rather than as text, so "/a/bc" is not within "/a/b". Both paths should be
// canonical, or ".." and links would mislead it.
bool is_within(const fs::path& p, const fs::path& root) {
    auto r = root.begin(), q = p.begin();
    for (; r != root.end(); ++r, ++q) {
        if (r->empty()) continue;  // the trailing separator's empty name
        if (q == p.end() || *q != *r) return false;
    }
    return true;
}

QString from_fs(const fs::path& p) { return QFile::decodeName(QByteArray::fromStdString(p.native())); }
fs::path to_fs(const QString& s) { return fs::path(QFile::encodeName(s).toStdString()); }

// The kind and the write bit come from the status passed in, which the walk has taken through
// links; hidden depends on the entry's own name.
quint32 attributes_of(const fs::directory_entry& e, const fs::file_status& st, const std::string& name) {
    quint32 a = 0;
    if (fs::is_directory(st))
        a |= attr::directory;
    else if (fs::is_regular_file(st))
        a |= attr::archive;
    else
        a |= attr::system;
    if ((st.permissions() & fs::perms::owner_write) == fs::perms::none) a |= attr::read_only;
    if (!name.empty() && name[0] == '.') a |= attr::hidden;
    (void)e;
    return a;
}

// Holds the settings by reference, so they must outlive the walk and stay unchanged during it.
struct Walker {
    const SearchSettings& s;
    SearchControl* control;
    TextMatcher matcher;
    fs::path root;  // canonical
    bool list_parent;
    std::vector<FoundEntry> out;

    // list_parent reads matcher, which is ready by then because members are initialised in the
    // order of their declaration; moving list_parent above matcher would break this. With the mask
    // "*.txt" it is false, with "*.*" and no texts it is true.
    Walker(const SearchSettings& settings, SearchControl* c)
        : s(settings), control(c), matcher(settings), list_parent(!matcher.active() && mask_matches(s.mask, "..")) {}

    bool stopped() const { return control && control->stop.load(std::memory_order_relaxed); }

    void walk(const fs::path& dir, const QString& dir_text) {
        if (stopped()) return;
        if (list_parent) {
            out.push_back({dir_text, QStringLiteral(".."), attr::directory});
            if (control) control->found.fetch_add(1, std::memory_order_relaxed);
        }
        std::vector<std::pair<std::string, fs::directory_entry>> files, dirs;
        std::error_code ec;
        // The error-code forms keep an unreadable folder from throwing: an error ends the listing
        // of this folder, and the entries read so far still go on to the steps below.
        for (fs::directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec), end; !ec && it != end;
             it.increment(ec)) {
            const fs::directory_entry& e = *it;
            std::string name = e.path().filename().native();
            std::error_code ec2;
            // Asks about the entry itself, not its target. A link to a folder would otherwise pass
            // as a folder and be entered.
            const fs::file_status ls = e.symlink_status(ec2);
            if (ec2) continue;
            if (fs::is_symlink(ls)) {
                // Only a link to a file inside the tree is taken, as that file.
                const fs::path target = fs::canonical(e.path(), ec2);
                if (ec2 || !is_within(target, root) || !fs::is_regular_file(fs::status(target, ec2))) continue;
                // The entry keeps the link's name and path; the target served for the test alone.
                files.emplace_back(std::move(name), e);
            } else if (fs::is_directory(ls)) {
                dirs.emplace_back(std::move(name), e);
            } else {
                files.emplace_back(std::move(name), e);
            }
        }
        // The iterator gives no defined order. Names are compared as bytes, so ASCII capitals come
        // before small letters.
        std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        std::sort(dirs.begin(), dirs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& [name, e] : files) {
            if (stopped()) return;
            const QString qname = QFile::decodeName(QByteArray::fromStdString(name));
            if (!mask_matches(s.mask, qname)) continue;
            std::error_code ec2;
            // This time the link is followed, so a linked file shows its target's permissions. A
            // file that vanished since the listing is skipped.
            const fs::file_status st = e.status(ec2);
            if (ec2) continue;
            // Counts each file the mask took, including those the text test then turns down; found
            // counts the entries reported.
            if (control) control->files.fetch_add(1, std::memory_order_relaxed);
            if (matcher.active()) {
                // Tested before the file is opened, so a pipe or device is never read for its
                // text.
                if (!fs::is_regular_file(st)) continue;
                if (!matcher.file_matches(from_fs(e.path()))) continue;
            }
            out.push_back({dir_text, qname, attributes_of(e, st, name)});
            if (control) control->found.fetch_add(1, std::memory_order_relaxed);
        }
        if (!s.sub_folders) return;
        for (const auto& [name, e] : dirs) {
            if (stopped()) return;
            // The displayed path grows beside the real one and keeps its closing "/", which
            // FileSearch::edit needs to join folder and name.
            walk(e.path(), dir_text + QFile::decodeName(QByteArray::fromStdString(name)) + u'/');
        }
    }
};

}  // namespace

bool mask_matches(const QString& mask, const QString& name) {
    const QString m = mask.trimmed();
    // Taken as a pattern, "*.*" would demand a point and miss a name like "Makefile"; here it
    // takes every name, as does an empty mask.
    if (m.isEmpty() || m == u"*" || m == u"*.*") return true;
    const QString pat = m.toLower();
    const QString subject = name.toLower();
    return core::wildcard_match<QChar>(
        pat.constData(), pat.size(), subject.size(), [&](qsizetype i) { return subject.at(i); }, QChar(u'*'),
        QChar(u'?'));
}

// Turns each text into one or two needles that share a text number, so finding either encoding
// counts as finding the text. Blank texts get no number: from "", "abc" and "Мир" come two texts
// and three needles, as "abc" has the same bytes in both encodings.
TextMatcher::TextMatcher(const SearchSettings& settings)
    : whole_words_(settings.whole_words), ignore_case_(settings.ignore_case), all_(settings.all_texts) {
    for (const QString& raw : settings.texts) {
        const QString t = raw.trimmed();
        if (t.isEmpty()) continue;
        const QByteArray cp = core::to_cp1251(t);
        QByteArray n;
        if (ignore_case_)
            fold_cp(cp.constData(), cp.size(), n);
        else
            n = cp;
        needles_.push_back({n, false, texts_});
        const QByteArray u8 = t.toUtf8();
        if (u8 != cp) {
            QByteArray m;
            if (ignore_case_)
                fold_utf8(u8.constData(), u8.size(), m);
            else
                m = u8;
            needles_.push_back({m, true, texts_});
            any_utf8_ = true;
        }
        ++texts_;
    }
    // Measured in bytes over both encodings: "Мир" is 3 bytes in Windows-1251 but 6 in UTF-8, and
    // the block overlap must fit the longer.
    for (const Needle& n : needles_) longest_ = std::max(longest_, static_cast<int>(n.bytes.size()));
}

// With no texts, "all" would be true and "any" false; the callers answer that case before they get
// here.
bool TextMatcher::done(const std::vector<char>& found) const {
    if (all_) return std::all_of(found.begin(), found.end(), [](char c) { return c != 0; });
    return std::any_of(found.begin(), found.end(), [](char c) { return c != 0; });
}

void TextMatcher::scan(const char* buf, qsizetype n, bool at_start, bool at_end, std::vector<char>& found) const {
    const char* cp_hay = buf;
    const char* u8_hay = buf;
    if (ignore_case_) {
        fold_cp(buf, n, fold_cp_);
        cp_hay = fold_cp_.constData();
        if (any_utf8_) {
            fold_utf8(buf, n, fold_utf8_);
            u8_hay = fold_utf8_.constData();
        }
    }
    for (const Needle& nd : needles_) {
        // found carries over from block to block, so a text seen earlier, or in its other
        // encoding, is not sought again.
        if (found[nd.text]) continue;
        const char* hay = nd.utf8 ? u8_hay : cp_hay;
        const qsizetype len = nd.bytes.size();
        qsizetype from = 0;
        while (from + len <= n) {
            const void* hit = memmem(hay + from, n - from, nd.bytes.constData(), len);
            if (!hit) break;
            const qsizetype pos = static_cast<const char*>(hit) - hay;
            if (!whole_words_) {
                found[nd.text] = 1;
                break;
            }
            const auto* ub = reinterpret_cast<const unsigned char*>(buf);
            // A match at the very start of a later block was judged in the
            // block before; one at the very end of a block that is not the
            // last is judged in the next, with the byte after it.
            const bool before_ok = pos == 0 ? at_start : !word_byte(ub[pos - 1], nd.utf8);
            const bool after_ok = pos + len >= n ? at_end : !word_byte(ub[pos + len], nd.utf8);
            if (before_ok && after_ok) {
                found[nd.text] = 1;
                break;
            }
            // Moves on by one byte, not by the whole length, so overlapping matches are tried as
            // well. For the whole word "cat" in "cats cat" the hit at 0 fails on the "s", and the
            // search from 1 finds the one at 5.
            from = pos + 1;
        }
    }
}

bool TextMatcher::bytes_match(const QByteArray& content) const {
    if (needles_.empty()) return true;
    std::vector<char> found(texts_, 0);
    scan(content.constData(), content.size(), true, true, found);
    return done(found);
}

// Reads the file block by block and stops as soon as the texts are settled. A file that cannot be
// opened or read counts as not matching.
bool TextMatcher::file_matches(const QString& path) const {
    if (needles_.empty()) return true;
    // O_NONBLOCK keeps the open from waiting for a writer, should the path have become a pipe
    // since it was tested.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    core::ScopeExit close_fd([fd] { ::close(fd); });
    // Blocks overlap by the longest text and one byte, so a match across a
    // block edge is found whole, with the bytes around it.
    constexpr qsizetype block = 256 * 1024;
    const qsizetype keep = longest_ + 1;
    // Grows once and is then reused for later files, which is why one matcher must not serve two
    // threads.
    if (buf_.size() < block + keep) buf_.resize(block + keep);
    std::vector<char> found(texts_, 0);
    struct stat st {};
    // The size known, a file that fits one block takes one read.
    const qsizetype size = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? static_cast<qsizetype>(st.st_size) : -1;
    qsizetype have = 0;
    bool at_start = true;
    for (;;) {
        qsizetype n = have;
        bool eof = false;
        while (n < have + block) {
            // Holds for the first block alone. An empty file ends here without a read; a file
            // longer than a block finds its end by a read that gives 0.
            if (at_start && size >= 0 && n >= size) {
                eof = true;
                break;
            }
            const ssize_t got = ::read(fd, buf_.data() + n, have + block - n);
            if (got < 0) return false;
            if (got == 0) {
                eof = true;
                break;
            }
            n += got;
        }
        scan(buf_.constData(), n, at_start, eof, found);
        if (done(found) || eof) return done(found);
        at_start = false;
        // With a longest text of 3 bytes, 4 are kept. A match that closed the old block now starts
        // at 1, with the byte before it at 0 and the byte after it newly read.
        have = std::min(keep, n);
        // memmove, because the two ranges may overlap when the block was short.
        std::memmove(buf_.data(), buf_.constData() + n - have, have);
    }
}

std::vector<FoundEntry> search_files(const SearchSettings& settings, SearchControl* control) {
    std::error_code ec;
    const fs::path start = to_fs(settings.folder);
    if (!fs::is_directory(start, ec)) return {};
    Walker w(settings, control);
    // Link targets are compared in canonical form, so the root must be canonical too. The walk
    // itself starts from the folder as given, and the entries show that spelling.
    w.root = fs::canonical(start, ec);
    if (ec) return {};
    QString text = settings.folder;
    if (!text.endsWith(u'/')) text += u'/';
    w.walk(start, text);
    // A member of a local is not moved on return by itself; without std::move the whole list would
    // be copied.
    return std::move(w.out);
}

// The worker reads settings without a lock, so progress must not change them. progress is not
// called again after the walk has ended, so the last counts it saw may be short of the final ones.
qint64 FileSearch::run(const std::function<void(const SearchControl&)>& progress) {
    // Cleared first, so a run that is stopped or fails leaves no entries of an earlier search.
    entries_.clear();
    SearchControl control;
    std::mutex m;
    std::condition_variable cv;
    bool finished = false;
    std::vector<FoundEntry> result;
    std::exception_ptr failure;
    std::thread worker([&] {
        std::vector<FoundEntry> r;
        std::exception_ptr e;
        // An exception leaving a thread's function would end the program, so it is caught here and
        // thrown again in run after the join.
        try {
            r = search_files(settings, &control);
        } catch (...) {
            e = std::current_exception();  // handed to the watching thread
        }
        std::lock_guard<std::mutex> lock(m);
        result = std::move(r);
        failure = e;
        finished = true;
        cv.notify_all();
    });
    // However the watch ends (Esc among the ways), the walk stops and joins.
    core::ScopeExit join([&] {
        // Declared after the mutex, the condition and the results, this guard is destroyed before
        // them, so the worker is finished while they still exist.
        control.stop = true;
        worker.join();
    });
    core::EscInterrupts esc;
    for (;;) {
        if (progress) progress(control);
        core::poll_cancel();
        std::unique_lock<std::mutex> lock(m);
        // The lock is taken after progress and the Esc poll, so neither runs while holding it. The
        // predicate also covers a worker that finished before the wait began.
        if (cv.wait_for(lock, std::chrono::milliseconds(100), [&] { return finished; })) break;
    }
    // The guard is disarmed because joining a thread twice throws. After the join, result and
    // failure can be read without the lock.
    join.release();
    worker.join();
    if (failure) std::rethrow_exception(failure);
    entries_ = std::move(result);
    return count();
}

void FileSearch::edit(const FoundEntry& entry) {
    ui::forms().open(QStringLiteral("texteditor"), {core::Value::text(entry.folder + entry.name)});
}

}  // namespace filetools
