// Imports that meet a full disk or are killed: the import stops at the first
// failed write with a box naming the file and the error, and the table holds
// whole records under its count, with the end mark, readable by other readers.
#include "import_fixture.h"
#include "support/file_size_limit.h"

#include "core/error.h"
#include "suite/brow41n.h"
#include "tables/cursor.h"
#include "tables/dbf_file.h"
#include "tables/session.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <cstring>

using import_test::cp;
using import_test::ImportTest;

namespace {

struct Fault {
    explicit Fault(qint64 bytes, bool repair_fails = false) {
        tables::DbfFile::set_write_fault(bytes, ENOSPC, repair_fails);
    }
    ~Fault() { tables::DbfFile::set_write_fault(-1); }
};

qint64 header_count(const QByteArray& b) {
    const auto* h = reinterpret_cast<const unsigned char*>(b.constData());
    return qint64(h[4]) | (qint64(h[5]) << 8) | (qint64(h[6]) << 16) | (qint64(h[7]) << 24);
}

// Records python3-dbfread reads from the table, -1 when it cannot.
qint64 dbfread_count(const QString& path) {
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"),
                                                 QStringLiteral("import sys, dbfread\n"
                                                                "t = dbfread.DBF(sys.argv[1], encoding='cp1251')\n"
                                                                "print(sum(1 for r in t))\n"),
                                                 path});
    if (!p.waitForFinished(120000) || p.exitCode() != 0) {
        ADD_FAILURE() << p.readAllStandardError().toStdString();
        return -1;
    }
    return p.readAllStandardOutput().trimmed().toLongLong();
}

// The table file holds `count` whole records under its count and the end mark.
void expect_whole(const QString& path, qint64 count) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray b = f.readAll();
    auto t = tables::DbfFile::open(path, tables::DbfFile::Mode::ReadOnly);
    EXPECT_TRUE(t->damaged().isEmpty()) << t->damaged().toStdString();
    EXPECT_EQ(header_count(b), count);
    EXPECT_EQ(b.size(), t->header_length() + count * t->record_length() + 1);
    EXPECT_EQ(b.back(), '\x1A');
    EXPECT_EQ(dbfread_count(path), count);
}

// Lines "n<TAB>текст n", n from 1.
QByteArray numbered_lines(int n) {
    QByteArray b;
    for (int i = 1; i <= n; ++i) b += QByteArray::number(i) + '\t' + cp(QStringLiteral("текст %1\r\n").arg(i));
    return b;
}

class WriteFailure : public ImportTest {
protected:
    tables::Cursor* run(int nfiltype, const QByteArray& bytes) {
        w = open_window();
        EXPECT_TRUE(w);
        if (!w) return nullptr;
        w->Combo1->setCurrentIndex(w->Combo1->findData(nfiltype));
        w->Combo1_click();
        w->tabl_str->setText(write_file("export.txt", bytes));
        prompts->expect("импорт производить по карретке {`}?", ui::Answer::No);
        w->Command8_click();
        auto* viewer = qobject_cast<suite::brow41n*>(ui::forms().find_by_class("brow41n").value(0));
        return viewer ? viewer->cursor() : nullptr;
    }
    // The box after the opening question.
    QString box() {
        const auto boxes = prompts->boxes();
        EXPECT_EQ(boxes.size(), 2u);
        return boxes.size() < 2 ? QString() : boxes.back().text;
    }
    textimport::Importexp* w = nullptr;
};

const QString no_space = QString::fromLocal8Bit(std::strerror(ENOSPC));

}  // namespace

TEST_F(WriteFailure, FlatImportStopsAtTheFirstFailedWrite) {
    tables::Cursor* c = nullptr;
    {
        Fault full(6 << 20);  // the second batch of rows meets the full disk
        c = run(4, numbered_lines(20000));
    }
    ASSERT_TRUE(c);  // the rows stored before the failure are shown
    const QString path = c->file().path();
    const qint64 stored = c->reccount();
    EXPECT_GT(stored, 0);
    EXPECT_LT(stored, 20000);
    EXPECT_EQ(box(), QStringLiteral("Ошибка записи в таблицу %1: %2\r").arg(path, no_space) +
                         QStringLiteral("Импорт остановлен. Записано в таблицу строк: %1.\r").arg(stored) +
                         "Таблица сохранена без повреждений: в ней строки, записанные до ошибки.");
    c->go(stored);
    EXPECT_EQ(c->value("pole1").as_string().trimmed(), QString::number(stored));  // no later line
    EXPECT_EQ(c->value("num").as_double(), double(stored));
    expect_whole(path, stored);
}

TEST_F(WriteFailure, ATableThatCannotBeRepairedIsRemoved) {
    tables::Cursor* c = nullptr;
    {
        Fault full(6 << 20, true);
        c = run(4, numbered_lines(20000));
    }
    EXPECT_FALSE(c);  // nothing is handed over
    const QString text = box();
    const QString head = QStringLiteral("Ошибка записи в таблицу ");
    ASSERT_TRUE(text.startsWith(head)) << text.toStdString();
    const QString path = text.mid(head.size(), text.indexOf(QStringLiteral(": ") + no_space) - head.size());
    EXPECT_TRUE(text.endsWith("Таблицу не удалось привести в порядок, она удалена.")) << text.toStdString();
    EXPECT_TRUE(path.endsWith(".dbf")) << path.toStdString();
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST_F(WriteFailure, LineStartImportStopsAtTheFirstFailedWrite) {
    tables::Cursor* c = nullptr;
    {
        Fault full(5 << 20);
        c = run(1, numbered_lines(2000));  // digit start: one record a line
    }
    ASSERT_TRUE(c);
    const QString path = c->file().path();
    const qint64 stored = c->reccount();
    EXPECT_GT(stored, 0);
    EXPECT_LT(stored, 2000);
    EXPECT_TRUE(box().startsWith(
        QStringLiteral("Ошибка записи в таблицу %1: %2\rИмпорт остановлен. Записано в таблицу строк: %3.")
            .arg(path, no_space)
            .arg(stored)));
    c->go(stored);
    EXPECT_EQ(c->value("pole1").as_string().trimmed(), QString::number(stored));
    expect_whole(path, stored);
}

// Run in a child process by the test below: a long flat import that says
// where its table is once the table has grown, and goes on until killed.
class SignalWhenGrown : public ui::ScriptedPrompts {
public:
    using ui::ScriptedPrompts::ScriptedPrompts;
    void wait(const QString& text, double timeout_s) override {
        ui::ScriptedPrompts::wait(text, timeout_s);
        if (told_ || !text.startsWith(QStringLiteral("Обработано"))) return;
        for (tables::Cursor* c : tables::session(1).cursors()) {
            const QString p = c->file().path();
            if (p.endsWith(QLatin1String(".dbf"), Qt::CaseInsensitive) && QFileInfo(p).size() > (16 << 20)) {
                std::printf("%s\n", p.toLocal8Bit().constData());
                std::fflush(stdout);
                told_ = true;
            }
        }
    }

private:
    bool told_ = false;
};

TEST_F(WriteFailure, ChildRunOfTheKilledImport) {
    if (qEnvironmentVariableIsEmpty("AD_KILLED_IMPORT_CHILD")) GTEST_SKIP() << "run by KilledImportLeavesWholeRecords";
    prompts = std::make_shared<SignalWhenGrown>();
    ui::set_prompts(prompts);
    run(4, numbered_lines(400000));
}

TEST_F(WriteFailure, KilledImportLeavesWholeRecords) {
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("AD_KILLED_IMPORT_CHILD", "1");
    // The child's temporary folder under a root of this test's own: other test
    // programs starting meanwhile remove the folders of dead runs under the
    // shared root, and the killed child's would go before it is checked.
    QTemporaryDir own_root;
    ASSERT_TRUE(own_root.isValid());
    env.insert("TMPDIR", own_root.path());
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=WriteFailure.ChildRunOfTheKilledImport"});
    ASSERT_TRUE(child.waitForStarted());
    QByteArray out, path;
    while (path.isEmpty() && child.state() == QProcess::Running && child.waitForReadyRead(120000)) {
        out += child.readAllStandardOutput();
        for (const QByteArray& l : out.split('\n'))
            if (l.trimmed().endsWith(".dbf") && out.contains(l + '\n')) path = l.trimmed();
    }
    child.kill();  // SIGKILL while it writes
    child.waitForFinished();
    ASSERT_FALSE(path.isEmpty()) << child.readAllStandardError().toStdString();
    const QString table = QString::fromLocal8Bit(path);
    {
        auto t = tables::DbfFile::open(table, tables::DbfFile::Mode::ReadOnly);
        EXPECT_TRUE(t->damaged().isEmpty()) << t->damaged().toStdString();
        const qint64 n = t->record_count();
        EXPECT_GT(n, 0);
        QByteArray rec(t->record_length(), ' ');
        const int pole1 = t->field_index("pole1"), num = t->field_index("num");
        for (qint64 r = 1; r <= n; ++r) {
            ASSERT_TRUE(t->read_record(r, rec.data()));
            ASSERT_EQ(t->decode(rec.constData(), num).as_double(), double(r));
            ASSERT_EQ(t->decode(rec.constData(), pole1).as_string().trimmed(), QString::number(r));
        }
        // A reader that goes by the end mark, not the count, also finds the
        // batch written just before the kill, whole.
        EXPECT_GE(dbfread_count(table), n);
    }
    // The killed run's table, and its private folder when nothing else is left there.
    const QFileInfo fi(table);
    QDir folder(fi.path());
    for (const QString& f : folder.entryList({fi.completeBaseName() + ".*"}, QDir::Files)) folder.remove(f);
    QDir().rmdir(fi.path());
}

TEST_F(WriteFailure, TextFileThatMeetsAFullDiskIsRemovedAndNotShown) {
    w = open_window();
    ASSERT_TRUE(w);
    w->Combo1->setCurrentIndex(w->Combo1->findData(4));
    w->Combo1_click();
    w->Check1->setChecked(true);  // the text file
    w->Check2->setChecked(false);  // no table
    w->tabl_str->setText(write_file("export.txt", numbered_lines(20000)));
    const QStringList before = QDir(workdir).entryList(QDir::Files);
    prompts->expect("импорт производить по карретке {`}?", ui::Answer::No);
    {
        test_support::FileSizeLimit full(64 << 10);
        w->Command8_click();
    }
    const QString text = box();
    EXPECT_TRUE(text.startsWith("Ошибка записи в файл '" + workdir)) << text.toStdString();
    EXPECT_TRUE(text.endsWith(".txt записан не полностью и удалён.\rИмпорт остановлен.")) << text.toStdString();
    EXPECT_EQ(QDir(workdir).entryList(QDir::Files), before);  // no cut text file left
    EXPECT_TRUE(ui::forms().find_by_class("texteditor").isEmpty());
}
