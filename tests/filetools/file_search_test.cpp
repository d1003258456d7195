/*
 * Checks the file search from criteria to displayed list. A SearchSettings goes through
 * search_files(), which walks a folder tree and yields entries, and listed_paths() then turns
 * these into the paths shown, dropping some by attribute or name. The fixture builds a real tree
 * with links, hidden files and two text encodings, so most expectations are exact lists in order.
 * The text matcher is also tried alone on files sized around the reader's blocks. The last tests
 * cover small list helpers on hand-made entries, without touching the disk.
 */
#include "core/codepage.h"
#include "filetools/file_list.h"
#include "filetools/file_search.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <filesystem>
#include <gtest/gtest.h>

namespace {

using filetools::FoundEntry;
using filetools::SearchSettings;

// The assertion leaves only this helper, not the calling test; such assertions also require a
// function that returns nothing.
void write(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Makes files in the Cyrillic single-byte code page, so the text search is tried on these bytes as
// well as on UTF-8.
QByteArray cp(const QString& s) { return core::to_cp1251(s); }

class FileSearchTest : public ::testing::Test {
protected:
    // Each file is there for one distinction: "Hello World" against "helloworld" for case and
    // whole words, names with and without a point, a Cyrillic text in each encoding, and links
    // that lead inside, outside and back to the root.
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        root = tmp.path() + QStringLiteral("/root");
        const QString out = tmp.path() + QStringLiteral("/outside");
        write(root + "/a.txt", "Hello World\r\n");
        write(root + "/b.TXT", cp(QStringLiteral("привет мир")));
        write(root + "/c.dat", "helloworld");
        write(root + "/noext", "hello");
        write(root + "/.hidden.txt", "hello");
        write(root + "/u8.txt", QStringLiteral("Привет по-новому").toUtf8());
        write(root + "/sub/d.txt", "HELLO there");
        write(root + "/sub/e.csv", cp(QStringLiteral("мир")));
        write(root + "/dir.x/plain", "hello");
        write(out + "/secret.txt", "hello");
        namespace fs = std::filesystem;
        fs::create_symlink((out + "/secret.txt").toStdString(), (root + "/link_out.txt").toStdString());
        fs::create_symlink((root + "/a.txt").toStdString(), (root + "/link_in.txt").toStdString());
        fs::create_directory_symlink(out.toStdString(), (root + "/linkdir").toStdString());
        // This link points back at the root, so a search that entered linked folders would go
        // round in circles.
        fs::create_directory_symlink(root.toStdString(), (root + "/sub/loop").toStdString());
    }

    // The listed paths relative to the tree, as the window lists them.
    QStringList listed(const SearchSettings& s, const QString& typed, quint32 exclude = 0) {
        // The temporary folder's path is cut from each result, since it differs from run to run
        // and the expected lists are fixed text.
        QStringList out;
        for (QString p : filetools::listed_paths(filetools::search_files(s), typed, exclude))
            out << p.replace(tmp.path(), QString());
        return out;
    }
    SearchSettings settings(const QString& mask, bool subs = false, QStringList texts = {}) {
        SearchSettings s;
        // The search folder always ends in a separator here; what the user typed is passed
        // separately to listed(), with or without one.
        s.folder = root + u'/';
        s.mask = mask;
        s.sub_folders = subs;
        s.texts = std::move(texts);
        return s;
    }

    QTemporaryDir tmp;
    QString root;
};

TEST_F(FileSearchTest, MaskFolderEntriesAndLinksOutOfTheTree) {
    // Links out of the tree are passed over; a link inside it is its file.
    EXPECT_EQ(listed(settings("*.txt"), root),
              (QStringList{"/root/.hidden.txt", "/root/a.txt", "/root/b.TXT", "/root/link_in.txt", "/root/u8.txt"}));
    // Typed without the closing separator, the folder itself is listed (its ".." entry).
    EXPECT_EQ(listed(settings("*.*"), root).first(), "/root/");
    // Typed with it, not; "*.*" takes every name; a name without a point only
    // shows when its folder path holds one; links to folders are never entered.
    EXPECT_EQ(listed(settings("*.*", true), root + u'/'),
              (QStringList{"/root/.hidden.txt", "/root/a.txt", "/root/b.TXT", "/root/c.dat", "/root/link_in.txt",
                           "/root/u8.txt", "/root/dir.x/", "/root/dir.x/plain", "/root/sub/", "/root/sub/d.txt",
                           "/root/sub/e.csv"}));
    // The six are the root's files from the list above without the subfolders; "noext" is again
    // not shown.
    EXPECT_EQ(listed(settings(""), root + u'/').size(), 6);  // an empty mask takes every name
    EXPECT_TRUE(listed(settings("*.pdf"), root + u'/').isEmpty());
    EXPECT_TRUE(filetools::search_files(settings("*.*")).size() > 0);
    SearchSettings missing = settings("*.*");
    // A folder that does not exist gives an empty result rather than an error.
    missing.folder = root + QStringLiteral("/nosuch/");
    EXPECT_TRUE(filetools::search_files(missing).empty());
}

TEST_F(FileSearchTest, TextCriteria) {
    struct Case {
        const char* what;
        QStringList texts;
        bool match_case, whole, all;
        QStringList expected;
    };
    const QString privet = QStringLiteral("привет"), mir = QStringLiteral("мир");
    // "noext" holds "hello" too, but is missing from the lists because its name has no point.
    // Keeping case drops "Hello World" and "HELLO there"; whole words drops "helloworld" in c.dat.
    // Of the two Cyrillic words, b.TXT has both, u8.txt only the first and e.csv only the second.
    const Case cases[] = {
        {"any case",
         {"hello"},
         false,
         false,
         false,
         {"/root/.hidden.txt", "/root/a.txt", "/root/c.dat", "/root/link_in.txt", "/root/dir.x/plain",
          "/root/sub/d.txt"}},
        {"case kept", {"hello"}, true, false, false, {"/root/.hidden.txt", "/root/c.dat", "/root/dir.x/plain"}},
        {"whole words",
         {"hello"},
         false,
         true,
         false,
         {"/root/.hidden.txt", "/root/a.txt", "/root/link_in.txt", "/root/dir.x/plain", "/root/sub/d.txt"}},
        {"any of two", {privet, mir}, false, false, false, {"/root/b.TXT", "/root/u8.txt", "/root/sub/e.csv"}},
        {"all of two", {privet, mir}, false, false, true, {"/root/b.TXT"}},
        {"Cyrillic, case ignored", {QStringLiteral("ПРИВЕТ")}, false, false, false, {"/root/b.TXT", "/root/u8.txt"}},
        {"Cyrillic, case kept", {QStringLiteral("Привет")}, true, false, false, {"/root/u8.txt"}},
        {"a text no file holds", {"absent"}, false, false, false, {}},
    };
    for (const Case& c : cases) {
        SearchSettings s = settings("*.*", true, c.texts);
        // The table states the case rule the other way round from the setting, hence the negation.
        s.ignore_case = !c.match_case;
        s.whole_words = c.whole;
        s.all_texts = c.all;
        EXPECT_EQ(listed(s, root + u'/'), c.expected) << c.what;
    }
}

TEST_F(FileSearchTest, AttributeExclusions) {
    QFile::setPermissions(root + "/a.txt", QFile::ReadOwner);
    // Hidden removes .hidden.txt. Read-only removes a.txt and also link_in.txt, because the link
    // takes the attributes of the file it points to.
    EXPECT_EQ(listed(settings("*.txt"), root + u'/', filetools::attr::hidden | filetools::attr::read_only),
              (QStringList{"/root/b.TXT", "/root/u8.txt"}));
    // Archive ticked: archive with further bits (not content-indexed, 8192) goes too.
    const std::vector<FoundEntry> entries{{"/x/", "a.txt", filetools::attr::archive | 8192},
                                          {"/x/", "b.txt", filetools::attr::archive},
                                          {"/x/", "c.txt", 0},
                                          {"/x/", ".", filetools::attr::directory},
                                          {"/x/y/", "..", filetools::attr::directory}};
    // a.txt and b.txt go by their archive bit and c.txt has none. The "." entry is not shown,
    // while ".." stands for its folder and appears as "/x/y/".
    EXPECT_EQ(filetools::listed_paths(entries, "/x", filetools::attr::archive), (QStringList{"/x/c.txt", "/x/y/"}));
    QFile::setPermissions(root + "/a.txt", QFile::ReadOwner | QFile::WriteOwner);
}

TEST(TextMatcher, MatchesAcrossBlockEdges) {
    // The reader's blocks are 256 KB: a text that straddles an edge is found
    // whole, and the byte after one that ends on an edge still counts.
    QTemporaryDir tmp;
    const qsizetype block = 256 * 1024;
    SearchSettings s;
    s.texts = {"needle"};
    s.whole_words = true;
    const filetools::TextMatcher m(s);
    // Puts "needle" exactly at the given offset. The filler is letters, so the byte before it is
    // made a blank; otherwise the word would not begin there. The offset must be at least 1.
    auto file_with = [&](qsizetype at, const QByteArray& tail) {
        QByteArray b(at, 'x');
        b[at - 1] = ' ';
        b += "needle" + tail;
        const QString p = tmp.path() + QStringLiteral("/f%1.txt").arg(at);
        QFile f(p);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(b);
        return p;
    };
    // "nee" ends the first block and "dle" begins the second.
    EXPECT_TRUE(m.file_matches(file_with(block - 3, " end")));
    // The six letters end exactly on the edge, so the "s" that spoils the whole word is the first
    // byte of the next block.
    EXPECT_FALSE(m.file_matches(file_with(block - 6, "s end")));  // "needles": not a whole word
    // The same offset gives the same file name, so this overwrites the previous file. The end of
    // the file counts as the end of a word.
    EXPECT_TRUE(m.file_matches(file_with(block - 6, "")));  // ends the file
    EXPECT_TRUE(m.bytes_match("a needle."));
    EXPECT_FALSE(m.bytes_match("needlework"));
}

TEST(FileList, ClickPreviewAndCount) {
    using filetools::ClickPreview;
    // The ending is compared without regard to case.
    EXPECT_EQ(filetools::click_preview("/a/b.JPG"), ClickPreview::Picture);
    EXPECT_EQ(filetools::click_preview("/a/b.tiff"), ClickPreview::Picture);
    EXPECT_EQ(filetools::click_preview("/a/b.html"), ClickPreview::Text);  // begins with "h"
    // Endings are matched as listed, not by kind: "tiff" counts as a picture, "jpeg" does not.
    EXPECT_EQ(filetools::click_preview("/a/b.jpeg"), ClickPreview::Other);
    EXPECT_EQ(filetools::click_preview("/a/b"), ClickPreview::Other);
    // Numbers are padded on the left to five places; a longer one is shown in full.
    EXPECT_EQ(filetools::count_text(7), "    7");
    EXPECT_EQ(filetools::count_text(1234567), "1234567");
}

}  // namespace

namespace {

TEST(FileList, ViewOpensSelectedThenCurrentEntries) {
    // "/x/b.txt" is also how "/x/b.txt.bak" begins. Selecting item 1 therefore gives entries 1 and
    // 2, and the current item then adds 1 again.
    const std::vector<FoundEntry> entries{{"/x/", "a.txt", 0}, {"/x/", "b.txt", 0}, {"/x/", "b.txt.bak", 0}};
    const QStringList items{"/x/a.txt", "/x/b.txt", "/x/b.txt.bak"};
    // The check for existence is passed in, so these paths need not be on disk.
    auto all_exist = [](const QString&) { return true; };
    // A selected item opens every later entry its text begins; the current
    // item opens once more (entries and items agree in number).
    EXPECT_EQ(filetools::entries_to_edit(entries, items, {1}, 1, all_exist), (std::vector<qsizetype>{1, 2, 1}));
    // The filter left fewer items than entries: the current item's first match.
    EXPECT_EQ(filetools::entries_to_edit(entries, {"/x/b.txt"}, {}, 0, all_exist), (std::vector<qsizetype>{1}));
    // Item 0 is both selected and current, and it is dropped on both routes when its file does not
    // exist.
    EXPECT_TRUE(filetools::entries_to_edit(entries, items, {0}, 0, [](const QString&) { return false; }).empty());
    EXPECT_TRUE(filetools::entries_to_edit({}, items, {}, 0, all_exist).empty());
    // A current row of -1 means that no row is current.
    EXPECT_TRUE(filetools::entries_to_edit(entries, items, {}, -1, all_exist).empty());
}

}  // namespace
