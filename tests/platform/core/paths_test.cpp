/*
 * Pins down how paths with backslashes, drive letters or share names become Linux paths, and how
 * the file calls use them. The text functions are tried on strings alone, while the fixture tests
 * work on real files in a temporary folder. Drive map, search path and default folder are
 * process-wide, so the fixture resets them around each test, and relative names resolve against
 * the default folder it sets. The last test sends saved settings back through the same conversion.
 */
#include "core/error.h"
#include "core/paths.h"
#include "core/program_settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace core;
using namespace Qt::StringLiterals;

namespace {

// Makes the parent folders first, because opening a file for writing does not create them. An
// existing file is truncated.
void touch(const QString& path, const QByteArray& bytes = "x") {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // ASSERT leaves only this helper, so the calling test goes on even when the file could not be
    // opened.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Each test starts with an empty drive map and search path and a default
// folder of its own, and leaves the globals as it found them.
class Paths : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        // The trailing slash lets tests build a path by plain concatenation, as in root + "c".
        root = tmp.path() + u'/';
        // Must be read before the default folder is replaced below, or TearDown would restore the
        // temporary one.
        saved_default = default_folder();
        set_drive_map({});
        set_search_path({});
        set_default_folder(root);
    }
    void TearDown() override {
        set_drive_map({});
        set_search_path({});
        set_default_folder(saved_default);
    }
    // Deleted with the fixture object, after TearDown has already moved the default folder away
    // from it.
    QTemporaryDir tmp;
    QString root, saved_default;
};

// Turns an expected failure into a comparable number. A call that throws nothing gives 0, and
// exceptions other than Error pass through to the test framework.
int error_number(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const Error& e) {
        return e.number();
    }
    return 0;
}

}  // namespace

TEST(PathText, FolderFormsAndPathFunctions) {
    struct Case {
        const char* in;
        const char* quoted;
        const char* unquoted;
    };
    // Quoting adds a missing final separator in the style of the path, a backslash after
    // C:\Audit\Work and a slash after /home/a/work. Unquoting strips quotes and outer blanks but
    // adds no separator, so the two are not exact inverses.
    const Case forms[] = {
        {"C:\\Audit\\Work\\", "\"C:\\Audit\\Work\\\"", "C:\\Audit\\Work\\"},
        {"C:\\Audit\\Work", "\"C:\\Audit\\Work\\\"", "C:\\Audit\\Work"},
        {"\"C:\\Audit\\Work\\\"", "\"C:\\Audit\\Work\\\"", "C:\\Audit\\Work\\"},
        {"  \"/home/a/work/\" ", "\"/home/a/work/\"", "/home/a/work/"},
        {"/home/a/work", "\"/home/a/work/\"", "/home/a/work"},
    };
    for (const auto& c : forms) {
        EXPECT_EQ(quote_folder(QString::fromUtf8(c.in)), QString::fromUtf8(c.quoted)) << c.in;
        EXPECT_EQ(unquote_folder(QString::fromUtf8(c.in)), QString::fromUtf8(c.unquoted)) << c.in;
    }
    EXPECT_TRUE(is_quoted_folder(u"\"C:\\a\\\""_s));
    EXPECT_FALSE(is_quoted_folder(u"C:\\a\\"_s));

    struct Split {
        const char* path;
        const char* dir;
        const char* fname;
        const char* stem;
        const char* ext;
    };
    // The folder comes back without its final separator, except for the root, which stays "/".
    // Only the last dot splits a name: b.tar.gz gives stem b.tar and extension gz. A drive letter
    // counts as a folder even with no separator after it.
    const Split splits[] = {
        {"C:\\Audit\\T_TRUD.DBF", "C:\\Audit", "T_TRUD.DBF", "T_TRUD", "DBF"},
        {"/home/a/b.tar.gz", "/home/a", "b.tar.gz", "b.tar", "gz"},
        {"data/Grdstyle", "data", "Grdstyle", "Grdstyle", ""},
        {"C:\\a.txt", "C:", "a.txt", "a", "txt"},
        {"C:a.txt", "C:", "a.txt", "a", "txt"},
        {"/a.txt", "/", "a.txt", "a", "txt"},
        {"name.", "", "name.", "name", ""},
        {"\\\\srv\\share\\Отчет.xls", "\\\\srv\\share", "Отчет.xls", "Отчет", "xls"},
    };
    for (const auto& s : splits) {
        const QString p = QString::fromUtf8(s.path);
        EXPECT_EQ(just_path(p), QString::fromUtf8(s.dir)) << s.path;
        EXPECT_EQ(just_fname(p), QString::fromUtf8(s.fname)) << s.path;
        EXPECT_EQ(just_stem(p), QString::fromUtf8(s.stem)) << s.path;
        EXPECT_EQ(just_ext(p), QString::fromUtf8(s.ext)) << s.path;
    }
    // The dot in the folder a.b must not be taken for the start of an extension.
    EXPECT_EQ(force_ext(u"C:\\a.b\\t_trud.dbf"_s, u"fpt"_s), u"C:\\a.b\\t_trud.fpt"_s);
    EXPECT_EQ(force_ext(u"/w/t_trud"_s, u".DBF"_s), u"/w/t_trud.DBF"_s);
    // An empty extension removes the dot as well, giving /w/t and not "/w/t."
    EXPECT_EQ(force_ext(u"/w/t.txt"_s, QString()), u"/w/t"_s);
    EXPECT_EQ(add_bs(u"C:\\Audit"_s), u"C:\\Audit\\"_s);
    // With no separator to copy the style from, the drive letter decides for a backslash.
    EXPECT_EQ(add_bs(u"C:"_s), u"C:\\"_s);
    EXPECT_EQ(add_bs(u"/home/a"_s), u"/home/a/"_s);
    EXPECT_EQ(add_bs(u"/home/a/"_s), u"/home/a/"_s);
    // An empty path stays empty; a separator added here would turn "no folder" into the root.
    EXPECT_EQ(add_bs(QString()), QString());
    EXPECT_TRUE(has_ext(u"x.DBF"_s, u"dbf"_s));
    EXPECT_TRUE(has_ext(u"x.dbf"_s, u".Dbf"_s));
    EXPECT_FALSE(has_ext(u"x.dbf.bak"_s, u"dbf"_s));
}

TEST_F(Paths, DriveMapAndUnmappedDrives) {
    // One target ends with a slash and another does not, yet the results below have exactly one
    // slash at the joint. The third prefix lies inside the first, so a path can match both.
    set_drive_map({{u"C:"_s, root + u"c"_s},
                   {u"\\\\srv\\share"_s, root + u"share/"_s},
                   {u"C:\\Audit\\Shared"_s, root + u"shared"_s}});
    struct Case {
        QString in;
        QString out;
    };
    const Case cases[] = {
        {u"C:\\Audit\\Work\\"_s, root + u"c/Audit/Work/"_s},
        {u"c:/audit/x.dbf"_s, root + u"c/audit/x.dbf"_s},
        {u"\"C:\\Audit\\Work\\\""_s, root + u"c/Audit/Work/"_s},
        {u"C:"_s, root + u"c"_s},
        {u"C:\\"_s, root + u"c/"_s},
        {u"C:\\Audit\\SHARED\\t.dbf"_s, root + u"shared/t.dbf"_s},  // the longer prefix wins
        {u"C:\\Audit\\SharedX\\t.dbf"_s, root + u"c/Audit/SharedX/t.dbf"_s},
        {u"\\\\SRV\\Share\\a.txt"_s, root + u"share/a.txt"_s},
        {u"sub\\a.txt"_s, root + u"sub/a.txt"_s},
        {u"sub\\..\\b.txt  "_s, root + u"b.txt"_s},
        {u"/srv/x/../y/"_s, u"/srv/y/"_s},
    };
    for (const auto& c : cases) EXPECT_EQ(to_linux_path(c.in), c.out) << qPrintable(c.in);

    // The last one begins with the mapped text \\srv\share but continues inside the component, so
    // it counts as unmapped.
    const QString unmapped[] = {u"E:\\x.dbf"_s, u"\\\\other\\share\\x"_s, u"\\\\srv\\sharex\\a"_s};
    for (const auto& u : unmapped) {
        EXPECT_EQ(error_number([&] { to_linux_path(u); }), err::invalid_path) << qPrintable(u);
        // An unmapped drive is an error even for a yes-or-no question; false would wrongly say
        // that the file is known to be missing.
        EXPECT_EQ(error_number([&] { file_exists(u); }), err::invalid_path) << qPrintable(u);
    }
    // Neither file exists, so the comparison rests on names: the first gets the default extension
    // dbf, then letter case is ignored.
    EXPECT_TRUE(same_file(u"C:\\Audit\\T_TRUD"_s, root + u"c/audit/t_trud.DBF"_s, u"dbf"_s));
    EXPECT_FALSE(same_file(u"C:\\Audit\\T_TRUD"_s, root + u"c/audit/t_trud2.dbf"_s, u"dbf"_s));
}

TEST_F(Paths, ComponentsResolveRegardlessOfCase) {
    touch(root + u"Data/Grdstyle.dbf"_s);
    touch(root + u"Form/Отчеты/Box.bmp"_s);
    // X: leads to the same folder as the default, so drive paths and relative ones can be checked
    // against the same files.
    set_drive_map({{u"X:"_s, root}});

    EXPECT_EQ(resolve_path(u"DATA\\GRDSTYLE.DBF"_s), root + u"Data/Grdstyle.dbf"_s);
    EXPECT_EQ(resolve_path(u"X:\\form\\ОТЧЕТЫ\\box.BMP"_s), root + u"Form/Отчеты/Box.bmp"_s);
    // The part that exists in no case is kept as written.
    EXPECT_EQ(resolve_path(u"data\\New\\T.dbf"_s), root + u"Data/New/T.dbf"_s);
    EXPECT_EQ(folder_path(u"\"X:\\FORM\\\""_s), root + u"Form/"_s);
    // An empty folder name means the default folder, which the fixture set to root.
    EXPECT_EQ(folder_path(QString()), root);
    EXPECT_TRUE(file_exists(u"data/grdstyle.DBF"_s));
    // A folder does not pass for a file, though its name resolves.
    EXPECT_FALSE(file_exists(u"data"_s));
    EXPECT_TRUE(folder_exists(u"DATA"_s));
    // An exact name is taken even when another entry differs only in case.
    touch(root + u"data/grdstyle.dbf"_s, "other");
    // Data and data now stand side by side, which needs a file system that tells letter case
    // apart.
    EXPECT_EQ(resolve_path(u"data/grdstyle.dbf"_s), root + u"data/grdstyle.dbf"_s);
}

TEST_F(Paths, DefaultFolderAndSearchPath) {
    touch(root + u"work/t_trud.dbf"_s);
    touch(root + u"prog/Form/brow.scx"_s);
    touch(root + u"prog/Libs/lib.dll"_s);
    set_default_folder(u"\"WORK\\\""_s);  // relative to the earlier default, quoted, other case
    // The stored form has the name as it is on disk, no quotes and a final slash, so file names
    // can be appended directly.
    EXPECT_EQ(default_folder(), root + u"work/"_s);
    EXPECT_EQ(to_linux_path(u"a.txt"_s), root + u"work/a.txt"_s);
    EXPECT_EQ(error_number([&] { set_default_folder(root + u"missing"_s); }), err::invalid_path);
    // The refused call must leave the earlier default in force, not an empty or half-set one.
    EXPECT_EQ(default_folder(), root + u"work/"_s);

    add_search_path(root + u"prog/form"_s);
    // A folder that does not exist must not stop the search: lib.dll below is found in the entry
    // after it.
    add_search_path(u"\"/nowhere/\""_s);
    add_search_path(root + u"prog/libs/"_s);
    // The default folder is searched although it was not added to the path.
    EXPECT_EQ(find_file(u"T_TRUD.DBF"_s), root + u"work/t_trud.dbf"_s);
    EXPECT_EQ(find_file(u"BROW.SCX"_s), root + u"prog/Form/brow.scx"_s);
    EXPECT_EQ(find_file(u"lib.dll"_s), root + u"prog/Libs/lib.dll"_s);
    // Only bare names go along the path.
    EXPECT_EQ(find_file(u"sub/brow.scx"_s), QString());
    EXPECT_EQ(find_file(u"none.txt"_s), QString());
}

TEST_F(Paths, FileOperations) {
    touch(root + u"T1.DBF"_s);
    touch(root + u"t1.FPT"_s);
    touch(root + u"keep.dbf"_s);
    // The bare name t1 stands for the table, and its FPT companion goes with it, although the two
    // files differ in letter case.
    EXPECT_TRUE(erase_table(u"t1"_s));
    EXPECT_FALSE(QFileInfo::exists(root + u"T1.DBF"_s));
    EXPECT_FALSE(QFileInfo::exists(root + u"t1.FPT"_s));
    EXPECT_TRUE(QFileInfo::exists(root + u"keep.dbf"_s));
    EXPECT_FALSE(erase_table(u"t1.dbf"_s));

    make_folder(u"New\\Deep"_s);
    EXPECT_TRUE(QFileInfo(root + u"New/Deep"_s).isDir());
    // The folder exists as New/Deep; a name differing only in case counts as the same one.
    EXPECT_EQ(error_number([] { make_folder(u"new\\deep"_s); }), err::dir_exists);

    touch(root + u"src.txt"_s, "new");
    touch(root + u"dst.txt"_s, "old content");
    copy_file(u"SRC.TXT"_s, u"dst.txt"_s);
    QFile f(root + u"dst.txt"_s);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The old text was longer, so a copy that wrote over it without truncating would read "new
    // content".
    EXPECT_EQ(f.readAll(), QByteArray("new"));
    // The name resolves to the folder New made above, and the copy keeps the name of its source.
    copy_file(u"src.txt"_s, u"new"_s);  // into a folder
    EXPECT_TRUE(QFileInfo::exists(root + u"New/src.txt"_s));
    EXPECT_EQ(error_number([] { copy_file(u"missing.txt"_s, u"x.txt"_s); }), err::file_not_found);

    EXPECT_TRUE(delete_file(u"SRC.txt"_s));
    EXPECT_FALSE(delete_file(u"src.txt"_s));
}

TEST_F(Paths, DeleteToTrashLeavesNoFileBehind) {
    // The trash of a home of its own, so the test never fills the user's.
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    // The trash lives under XDG_DATA_HOME on Linux, so the variable must point into root before
    // anything is deleted.
    qputenv("XDG_DATA_HOME", (root + u"home-data"_s).toUtf8());
    touch(root + u"Report.TXT"_s);
    EXPECT_TRUE(delete_to_trash(u"report.txt"_s));
    EXPECT_FALSE(QFileInfo::exists(root + u"Report.TXT"_s));
    EXPECT_FALSE(delete_to_trash(u"report.txt"_s));
    // qgetenv gives a null array for an unset variable, so one that was set but empty is put back
    // as empty and not removed.
    if (saved.isNull())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", saved);
}

TEST(PathTemp, PrivateFolderIsOwnersOnly) {
    const QString t = temp_folder();
    EXPECT_TRUE(t.endsWith(u'/'));
    // The folder is made once per process; later calls must return the same one.
    EXPECT_EQ(temp_folder(), t);
    QFileInfo fi(t);
    EXPECT_TRUE(fi.isDir());
    const auto group_other = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                             QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    // The expression is nonzero as soon as one of the six bits is set, so this demands that all
    // are clear.
    EXPECT_FALSE(fi.permissions() & group_other);
    EXPECT_TRUE(fi.permission(QFileDevice::WriteOwner));
}

TEST(ProgramSettingsFile, RoundTripAndDefaults) {
    QTemporaryDir tmp;
    const QString p = tmp.path() + u"/cfg/settings.conf"_s;
    ProgramSettings d = load_program_settings(p);  // missing file
    EXPECT_EQ(d.editor, u"xdg-open"_s);
    EXPECT_TRUE(d.drives.empty());

    ProgramSettings s;
    s.drives = {{u"C:"_s, u"/home/аудитор/c"_s}, {u"\\\\srv\\share"_s, u"/mnt/share"_s}};
    s.editor = u"/usr/bin/mousepad"_s;
    s.help_address = u"/usr/share/doc/auditdesk/index.html"_s;
    // The folder cfg does not exist yet, so saving has to create it.
    save_program_settings(s, p);
    ProgramSettings r = load_program_settings(p);
    // The size is asserted because the lines below index the list. Order is part of what must
    // survive.
    ASSERT_EQ(r.drives.size(), 2u);
    EXPECT_EQ(r.drives[0].prefix, u"C:"_s);
    EXPECT_EQ(r.drives[0].target, u"/home/аудитор/c"_s);
    EXPECT_EQ(r.drives[1].prefix, u"\\\\srv\\share"_s);
    EXPECT_EQ(r.editor, s.editor);
    EXPECT_EQ(r.help_address, s.help_address);

    install_program_settings(r);
    EXPECT_EQ(to_linux_path(u"c:\\x.txt"_s), u"/home/аудитор/c/x.txt"_s);
    // The drive map is process-wide, so default settings replace the one installed for this check.
    install_program_settings(ProgramSettings());

    QFile f(p);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[drives]\nC: = /c\nthis line is wrong\n");
    // Closing flushes the buffered text to disk before it is loaded.
    f.close();
    try {
        load_program_settings(p);
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().contains(p)) << qPrintable(e.message());
        EXPECT_TRUE(e.message().contains(u"строка 3"_s)) << qPrintable(e.message());
    }
}
