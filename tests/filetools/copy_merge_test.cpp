// Copying marked entries into a target folder, and merging text files.
#include "filetools/file_copy.h"
#include "filetools/file_merge.h"

#include "core/error.h"
#include "support/esc_at_poll.h"
#include "ui/forms.h"
#include "ui/scripted_prompts.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class FilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // The separator is already on the end, so tests join relative names straight to root and
        // may pass root itself as a folder.
        root = dir.path() + u'/';
        // Whatever the script reports through this callback becomes a test failure carrying the
        // reported text.
        prompts = std::make_shared<ui::ScriptedPrompts>([](const QString& w) { ADD_FAILURE() << w.toStdString(); });
        ui::set_prompts(prompts);
    }
    void TearDown() override {
        // Checked before the prompts are taken away: an expected question that was never asked
        // fails the test just as a wrong result does.
        EXPECT_TRUE(prompts->all_answered());
        ui::forms().clear_for_tests();
        ui::set_prompts(nullptr);
    }
    // Makes the parent folders as needed and returns the full path, which tests pass on as a
    // marked entry. The file is closed when the function returns, so the bytes are there for the
    // code under test.
    QString write(const QString& rel, const QByteArray& bytes) {
        const QString p = root + rel;
        QDir().mkpath(QFileInfo(p).absolutePath());
        QFile f(p);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return p;
    }
    // A file that cannot be opened reads as "<missing>", so it is told apart from an empty file
    // and shows plainly in a failed comparison.
    QByteArray read(const QString& rel) const {
        QFile f(root + rel);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    QStringList box_texts() const {
        QStringList out;
        for (const auto& r : prompts->boxes()) out << r.text;
        return out;
    }

    QTemporaryDir dir;
    QString root;
    std::shared_ptr<ui::ScriptedPrompts> prompts;
};

// Only path text is computed here, so none of these files need exist. The added separator follows
// the style of the target: a backslash after "c:\target".
TEST(CopyTarget, TheTargetFolderGetsItsSeparatorAndAFolderKeepsItsName) {
    EXPECT_EQ(filetools::copy_target(QStringLiteral("c:\\target"), QStringLiteral("d:\\in\\report.txt")),
              "c:\\target\\report.txt");
    // The trailing blank is dropped before the end is looked at, so the slash already there is not
    // doubled.
    EXPECT_EQ(filetools::copy_target(QStringLiteral("/t/ "), QStringLiteral("/in/report.txt")), "/t/report.txt");
    // A source ending in a separator is a folder: its last name is kept, and so is the closing
    // separator.
    EXPECT_EQ(filetools::copy_target(QStringLiteral("/t"), QStringLiteral("/in/акты/")), "/t/акты/");
    EXPECT_EQ(filetools::copy_target(QString(), QStringLiteral("/in/report.txt")), "report.txt");
}

TEST_F(FilesTest, CopyAsksOnceBeforeReplacingAndKeepsTheOldFilesOnNo) {
    const QString a = write(QStringLiteral("src/a.txt"), "new a");
    const QString b = write(QStringLiteral("src/b.txt"), "new b");
    const QString c = write(QStringLiteral("src/c.txt"), "new c");
    // section() counts fields from the end: -1 is "d.txt", -2 "inner", -3 "docs". Cutting after
    // "docs" and adding the slash back gives the folder entry ".../src/docs/".
    const QString docs = write(QStringLiteral("src/docs/inner/d.txt"), "new d").section(u'/', 0, -3) + u'/';
    write(QStringLiteral("dst/a.txt"), "old a");
    write(QStringLiteral("dst/b.txt"), "old b");
    write(QStringLiteral("dst/docs/inner/d.txt"), "old d");
    // A single answer is scripted for three clashing files, so a question for each file would not
    // pass.
    prompts->expect(QStringLiteral("Заменить"), ui::Answer::No);

    // The list mixes two files that clash, one that is new, a folder with a clash two levels down,
    // and a path that does not exist.
    const auto r = filetools::copy_entries({a, b, c, docs, root + QStringLiteral("src/gone.txt")}, root + "dst");

    EXPECT_EQ(read(QStringLiteral("dst/a.txt")), "old a");
    EXPECT_EQ(read(QStringLiteral("dst/b.txt")), "old b");
    // "No" protects only what was already there; an entry without a counterpart is still copied.
    EXPECT_EQ(read(QStringLiteral("dst/c.txt")), "new c");
    EXPECT_EQ(read(QStringLiteral("dst/docs/inner/d.txt")), "old d");
    EXPECT_EQ(r.kept, 3);  // a, b and the folder's d
    // The source that is gone counts as skipped, apart from the files kept by the answer.
    EXPECT_EQ(r.skipped, 1);
    ASSERT_EQ(prompts->boxes().size(), 1u);
    // The question states how many files would be replaced, counting the one inside the folder and
    // leaving out the new c.txt.
    EXPECT_TRUE(prompts->boxes()[0].text.contains(QStringLiteral(": 3")));
}

TEST_F(FilesTest, CopyReplacesOnYesAndTheLastOfTwoSameNamedFilesRemains) {
    const QString one = write(QStringLiteral("src/1/r.txt"), "first");
    const QString two = write(QStringLiteral("src/2/r.txt"), "second");
    const QString docs = write(QStringLiteral("src/docs/d.txt"), "new d").section(u'/', 0, -2) + u'/';
    write(QStringLiteral("dst/docs/d.txt"), "old d");
    prompts->expect(QStringLiteral("Заменить"), ui::Answer::Yes);

    const auto r = filetools::copy_entries({one, two, docs}, root + QStringLiteral("dst/"));

    // Both r.txt entries count as copied although one file remains of them. The entries are taken
    // in list order, so "second" overwrites "first".
    EXPECT_EQ(r.copied, 3);
    EXPECT_EQ(read(QStringLiteral("dst/r.txt")), "second");
    EXPECT_EQ(read(QStringLiteral("dst/docs/d.txt")), "new d");
}

TEST_F(FilesTest, CopyWithoutExistingTargetsAsksNothingAndRestoresTheErrorSetting) {
    const QString a = write(QStringLiteral("src/a.txt"), "a");
    core::ErrorScope silent(core::ErrorMode::Silencing);
    // A target folder that cannot be made: the failure is counted, the next entry still copied.
    write(QStringLiteral("blocker"), "file, not folder");
    const QString docs = write(QStringLiteral("src/docs/d.txt"), "d").section(u'/', 0, -2) + u'/';

    // The target's path runs through a regular file, so no folder can be made there for either
    // entry.
    const auto r = filetools::copy_entries({docs, a}, root + QStringLiteral("blocker/"));

    // A count of two shows that the run went on to the second entry after the first had failed.
    EXPECT_EQ(r.failed, 2);
    // The caller's mode must be in force again after a run with failures, not just after a clean
    // one.
    EXPECT_EQ(core::error_mode(), core::ErrorMode::Silencing);
    QDir().mkpath(root + QStringLiteral("dst"));
    const auto ok = filetools::copy_entries({a}, root + QStringLiteral("dst"));
    EXPECT_EQ(ok.copied, 1);
    EXPECT_EQ(read(QStringLiteral("dst/a.txt")), "a");
    // Covers both runs: neither the failed entries nor the successful copy put up a message box.
    EXPECT_TRUE(prompts->boxes().empty());
}

TEST_F(FilesTest, MergeAppendsEachFileByteForByteWithCrLf) {
    const QString a = write(QStringLiteral("in/a.txt"), "a");
    const QString b = write(QStringLiteral("in/b.txt"), "\xE0\xE1\n");  // CP1251 bytes stay as they are
    filetools::MergeRequest m;
    // The bare target name set below is resolved against this folder, which is why the result is
    // found directly under root.
    m.folder = root;
    // The mask is in capitals while the files end in ".txt", so the text type must be recognised
    // without regard to case.
    m.type_mask = QStringLiteral("*.TXT");
    m.marked = {a, b};
    m.target = QStringLiteral("out.txt");

    auto r = filetools::merge_files(m, false);
    EXPECT_EQ(r.appended, 2);
    // A line end is added after each file even when it already ends in one: b's own "\n" stays and
    // "\r\n" follows it. Nothing is converted or tidied.
    EXPECT_EQ(read(QStringLiteral("out.txt")), "a\r\n\xE0\xE1\n\r\n");

    write(QStringLiteral("held.txt"), "x");
    m.target = root + QStringLiteral("held.txt");
    m.marked = {a};
    filetools::merge_files(m, false);
    // An existing target is appended to, not replaced, and no break is put between the old "x" and
    // the first merged byte.
    EXPECT_EQ(read(QStringLiteral("held.txt")), "xa\r\n");
    EXPECT_EQ(box_texts(), QStringList({"объединение произведено", "объединение произведено"}));
}

TEST_F(FilesTest, MergeTakesTheMarkedEntriesOverTheSearchAndRefusesOtherTypes) {
    const QString a = write(QStringLiteral("in/a.txt"), "a");
    const QString b = write(QStringLiteral("in/b.txt"), "b");
    const QString c = write(QStringLiteral("in/c.txt"), "c");
    // No folder is set in this request, so each target below is a full path.
    filetools::MergeRequest m;
    m.type_mask = QStringLiteral("*.txt");
    m.sub_folders = true;
    m.marked = {a, b};
    m.found = {a, b, c};
    m.target = root + QStringLiteral("two.txt");
    const auto r = filetools::merge_files(m, false);
    // With two or more entries marked, the marks win over the found list, and the result tells the
    // caller to untick the subfolder box. c.txt is found but not marked, so it stays out.
    EXPECT_TRUE(r.clear_sub_folders);
    EXPECT_EQ(read(QStringLiteral("two.txt")), "a\r\nb\r\n");

    m.marked = {a};  // one marked: the box stays, all found entries are merged
    m.target = root + QStringLiteral("all.txt");
    EXPECT_FALSE(filetools::merge_files(m, false).clear_sub_folders);
    EXPECT_EQ(read(QStringLiteral("all.txt")), "a\r\nb\r\nc\r\n");

    // Drops the messages of the two successful merges, so the final comparison sees the refusals
    // alone.
    prompts->clear_records();
    m.type_mask = QStringLiteral("*.*");
    m.target = root + QStringLiteral("none.txt");
    EXPECT_EQ(filetools::merge_files(m, false).appended, 0);
    // The refusal comes before the target is opened, so not even an empty file is left behind.
    EXPECT_FALSE(QFile::exists(root + QStringLiteral("none.txt")));
    m.type_mask = QStringLiteral("*.txt");
    // The found list is still filled, but with the subfolder search off it is ignored. With no
    // marks either, there is nothing to merge.
    m.sub_folders = false;
    m.marked.clear();
    filetools::merge_files(m, false);
    EXPECT_EQ(box_texts(), QStringList({"объединение только для текстовых файлов", "выберите файл для объединения"}));
}

TEST_F(FilesTest, MergeIntoAnUntitledNameMakesANewFileAndOpensTheEditor) {
    const QString a = write(QStringLiteral("in/a.txt"), "a");
    filetools::MergeRequest m;
    m.type_mask = QStringLiteral("*.txt");
    m.marked = {a};
    m.target = root + QStringLiteral("Untitled");
    // A plain form registered under the editor's class name lets the merge open "its" editor
    // without the real one. TearDown clears the registry's forms afterwards.
    ui::forms().register_form(QStringLiteral("texteditor"), [] { return new ui::Form(QStringLiteral("texteditor")); });

    const auto r = filetools::merge_files(m, true);

    // "Untitled" is treated as a request for a new name, so the result's target has to be used to
    // find the file.
    EXPECT_NE(r.target, root + QStringLiteral("Untitled"));
    EXPECT_TRUE(r.target.endsWith(QStringLiteral(".txt")));
    QFile f(r.target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "a\r\n");
    EXPECT_EQ(ui::forms().find_by_class(QStringLiteral("texteditor")).size(), 1);
}

}  // namespace

namespace {

TEST_F(FilesTest, CopyThanksOnlyWhenEveryEntryWasCopied) {
    const QString a = write(QStringLiteral("src/a.txt"), "a");
    const QString b = write(QStringLiteral("src/b.txt"), "b");
    write(QStringLiteral("blocker"), "file, not folder");
    QDir().mkpath(root + QStringLiteral("dst"));
    core::ErrorScope silent(core::ErrorMode::Silencing);
    struct Case {
        QString target;
        // Compared as a beginning only, so text after it is free to vary.
        QString closing;  // the closing wait message begins so
    };
    const std::vector<Case> cases = {
        {root + QStringLiteral("dst"), QStringLiteral("спасибо, все скопировано")},
        {root + QStringLiteral("blocker/"), QStringLiteral("не скопировано: 2 (скопировано: 0)")},
    };
    for (const Case& c : cases) {
        // Without this the second case could pick up a wait message left by the first.
        prompts->clear_records();
        filetools::copy_entries({a, b}, c.target);
        // Ends up as the last wait message of the run, since later ones overwrite earlier ones. If
        // none was shown it stays empty and the comparison fails.
        QString last;
        for (const auto& r : prompts->records())
            if (r.kind == ui::ScriptedPrompts::Record::Wait) last = r.text;
        EXPECT_TRUE(last.startsWith(c.closing)) << last.toStdString();
    }
}

}  // namespace

namespace {

TEST_F(FilesTest, AFolderCopiedIntoItsOwnTreeIsRefusedAndNothingIsWritten) {
    write(QStringLiteral("src/a.txt"), "a");
    write(QStringLiteral("src/sub/b.txt"), "b");
    const QString folder = root + QStringLiteral("src/");
    core::ErrorScope silent(core::ErrorMode::Silencing);
    // The first target lies below the folder; the second is the folder itself, written without its
    // separator, where the copy would land in src/src.
    for (const QString& target : {root + QStringLiteral("src/sub/"), root + QStringLiteral("src")}) {
        const auto r = filetools::copy_entries({folder}, target);
        EXPECT_EQ(r.failed, 1) << target.toStdString();
        EXPECT_EQ(r.copied, 0);
    }
    // The refusal must come before any folder is made, so even an empty one would fail here.
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("src/sub/src")));
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("src/src")));
    // A sibling whose name merely begins alike is another folder.
    const auto ok = filetools::copy_entries({folder}, root + QStringLiteral("src2/"));
    // The folder counts as one copied entry although it holds two files; copied counts entries,
    // not files.
    EXPECT_EQ(ok.copied, 1);
    EXPECT_EQ(read(QStringLiteral("src2/src/sub/b.txt")), "b");
}

}  // namespace

namespace {

// Esc part-way through a merge: the target is as it was.
TEST_F(FilesTest, AStoppedMergeLeavesTheTargetAsItWas) {
    const QString a = write(QStringLiteral("in/a.txt"), "a");
    const QString b = write(QStringLiteral("in/b.txt"), "b");
    write(QStringLiteral("held.txt"), "x");
    // Two outcomes are needed: held.txt must return to its old "x", while new.txt, which did not
    // exist, must be gone.
    for (const QString& target : {QStringLiteral("held.txt"), QStringLiteral("new.txt")}) {
        filetools::MergeRequest m;
        m.folder = root;
        m.type_mask = QStringLiteral("*.txt");
        m.marked = {a, b};
        m.target = target;
        // The second poll comes after the first file was appended.
        EXPECT_TRUE(test_support::stopped_at_poll(2, [&] { filetools::merge_files(m, false); }));
    }
    EXPECT_EQ(read(QStringLiteral("held.txt")), "x");
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("new.txt")));
    EXPECT_TRUE(box_texts().isEmpty());  // no "done"
}

// Esc part-way through a folder copy: what it made is taken back and no
// closing message claims the copy done.
TEST_F(FilesTest, AStoppedFolderCopyTakesBackWhatItMade) {
    write(QStringLiteral("src/docs/1.txt"), "1");
    // The target has no "sub" folder, so the copy has to create it and must remove it again when
    // stopped.
    write(QStringLiteral("src/docs/sub/2.txt"), "2");
    write(QStringLiteral("src/docs/sub/3.txt"), "3");
    write(QStringLiteral("dst/keep.txt"), "k");
    write(QStringLiteral("dst/docs/1.txt"), "old");  // replaced on Yes: the user agreed to lose it
    prompts->expect(QStringLiteral("Заменить"), ui::Answer::Yes);
    // Polls: the entry, then each file; the third stops after one or two files were copied.
    EXPECT_TRUE(test_support::stopped_at_poll(
        3, [&] { filetools::copy_entries({root + QStringLiteral("src/docs/")}, root + QStringLiteral("dst/")); }));
    QStringList left;
    for (QDirIterator it(root + QStringLiteral("dst"), QDir::AllEntries | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
         it.hasNext();)
        left << it.next().mid(root.size());
    // The iterator gives no fixed order, so the names are sorted before they are compared.
    left.sort();
    // dst/docs stays because it was there before the copy, while docs/sub is taken back. Only
    // names are compared, because 1.txt may hold its old or its new text.
    EXPECT_EQ(left, QStringList({"dst/docs", "dst/docs/1.txt", "dst/keep.txt"}));
    for (const auto& r : prompts->records())
        EXPECT_FALSE(r.text.contains(QStringLiteral("спасибо")) || r.text.contains(QStringLiteral("произведено")))
            << r.text.toStdString();
}

}  // namespace
