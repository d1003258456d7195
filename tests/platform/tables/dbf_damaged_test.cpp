// Damaged and foreign table files: they open as far as they can be read or
// fail with an error naming the file; nothing is written to them.
#include "table_fixture.h"

#include "core/error.h"
#include "tables/dbf_file.h"
#include "tables/session.h"

#include <QCryptographicHash>
#include <QFile>
#include <functional>

using tables_test::TableTest;

namespace {

// Takes the bytes straight from the disk, past the table code, so a comparison sees what was
// really written. A file that can't be opened gives an empty array.
QByteArray read_all(const QString& p) {
    QFile f(p);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}
// The old contents are dropped first, so a shortened array also shortens the file. The file closes
// on return, and the bytes are there for the next open.
void write_all(const QString& p, const QByteArray& b) {
    QFile f(p);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(b);
}
// Overwrites four bytes in place, lowest byte first, as the table header stores its numbers: 1000
// becomes E8 03 00 00. The array must already reach past at + 3.
void put32(QByteArray& b, int at, quint32 v) {
    for (int i = 0; i < 4; ++i) b[at + i] = char((v >> (8 * i)) & 0xFF);
}

class DamagedTable : public TableTest {
protected:
    // Three records of (name C10, day D, note M).
    QString make() {
        // Each call uses the same name, so a test that loops over cases starts every one from a
        // fresh t.dbf and t.fpt. The DbfFile is gone on return, and the caller can change the
        // bytes without an open handle in the way.
        const QString p = path("t.dbf");
        auto f = tables::DbfFile::create(p, {{"name", 'C', 10}, {"day", 'D'}, {"note", 'M'}});
        // One buffer serves the three records: name and note are overwritten on each pass, while
        // day is not encoded and stays blank.
        QByteArray rec = f->blank_record();
        for (int i = 1; i <= 3; ++i) {
            f->encode(rec.data(), 0, core::Value::text(QStringLiteral("имя%1").arg(i)));
            f->encode(rec.data(), 2, core::Value::memo(QStringLiteral("memo %1").arg(i)));
            f->append_record(rec.constData());
        }
        return p;
    }
    // Adds up to 392: the 32-byte file header, 32 bytes for each of three fields, one byte for the
    // end mark and 263 more before the first record. A change to the fields in make() must be
    // carried over here and to reclen.
    static constexpr int header = 32 + 32 * 3 + 1 + 263;
    // The deletion flag, name, day and the 4-byte memo block number make 23 bytes, so record 2
    // starts at 392 + 23 = 415.
    static constexpr int reclen = 1 + 10 + 8 + 4;
};

TEST_F(DamagedTable, FailsClearlyWhenTheStructureIsUnreadable) {
    struct Case {
        const char* what;
        std::function<void(QByteArray&)> damage;
    };
    const std::vector<Case> cases = {
        {"truncated header", [](QByteArray& b) { b.truncate(20); }},
        {"header length past the end",
         [](QByteArray& b) {
             // Bytes 8 and 9 hold the header length, low byte first. FF 7F reads as 32767, while
             // the whole file is 392 + 3 * 23 + 1 = 462 bytes.
             b[8] = char(0xFF);
             b[9] = char(0x7F);
         }},
        {"unknown version", [](QByteArray& b) { b[0] = 'x'; }},
        {"date field of width 5", [](QByteArray& b) { b[32 + 32 + 16] = 5; }},
        {"fields longer than the record",
         [](QByteArray& b) {
             // Bytes 10 and 11 hold the record length. It becomes 5, while the fields and the
             // deletion flag need 23.
             b[10] = 5;
             b[11] = 0;
         }},
        {"no fields", [](QByteArray& b) { b[32] = 0x0D; }},
        {"a text file", [](QByteArray& b) { b = QByteArray("name;day\r\nИванов;01.02.2024\r\n").repeated(20); }},
    };
    for (const Case& c : cases) {
        // The table is built anew for each case, so one damage does not add to the next.
        const QString p = make();
        QByteArray b = read_all(p);
        c.damage(b);
        write_all(p, b);
        try {
            s().use(p, {.alias = "t", .again = false, .area = 0});
            ADD_FAILURE() << c.what << ": opened";
        } catch (const core::Error& e) {
            EXPECT_TRUE(e.message().contains(p)) << c.what << ": " << e.message().toStdString();
        }
        EXPECT_EQ(read_all(p), b) << c.what;  // nothing written
        // A failed open must not leave its alias behind, or the next case would find "t" taken.
        EXPECT_FALSE(s().used("t"));
    }
}

TEST_F(DamagedTable, OpensReadOnlyAsFarAsReadableAndSaysWhyOnce) {
    struct Case {
        const char* what;
        std::function<void(QByteArray& dbf, QByteArray& fpt)> damage;
        // The expected count is the smaller of the header's count and the whole records in the
        // file: 1000 against 3 gives 3, and 2 against 3 gives 2.
        qint64 records;
        const char* named;  // in the damage text
        // False where the memo file is cut to 100 or 10 bytes, so that the memo of record 2 is
        // gone; the cut at 600 bytes still leaves it readable.
        bool memo_reads = true;
    };
    // The cut record shows the arithmetic: 392 + 2 * 23 + 7 = 445 bytes keep two whole records and
    // 7 bytes of the third, so two are counted and record 3 is named.
    const std::vector<Case> cases = {
        {"count larger than the data", [](QByteArray& b, QByteArray&) { put32(b, 4, 1000); }, 3,
         "заголовок говорит о 1000 записях, в файле 3"},
        {"last record cut", [](QByteArray& b, QByteArray&) { b.truncate(header + 2 * reclen + 7); }, 2,
         "файл обрезан внутри записи 3"},
        {"count below the records", [](QByteArray& b, QByteArray&) { put32(b, 4, 2); }, 2,
         "заголовок говорит о 2 записях, в файле 3"},
        {"no end mark after the fields", [](QByteArray& b, QByteArray&) { b[32 + 32 * 3] = ' '; }, 3,
         "нет метки конца описания полей"},
        {"unknown field type", [](QByteArray& b, QByteArray&) { b[32 + 32 + 11] = 'X'; }, 3,
         "поле DAY неизвестного типа X"},
        {"memo file cut after record 2's block", [](QByteArray&, QByteArray& m) { m.truncate(600); }, 3,
         "t.fpt обрезан"},
        {"memo file cut inside its header", [](QByteArray&, QByteArray& m) { m.truncate(100); }, 3,
         "t.fpt обрезан внутри заголовка", false},
        {"memo file cut to a few bytes", [](QByteArray&, QByteArray& m) { m.truncate(10); }, 3, "t.fpt обрезан", false},
    };
    std::vector<QString> told;
    // The notice holds a reference to told, so it has to be taken off before told goes out of
    // scope, as the end of the test does.
    tables::set_damage_notice([&](const tables::DbfFile& f) { told.push_back(f.damaged()); });
    for (const Case& c : cases) {
        told.clear();
        const QString p = make();
        QByteArray b = read_all(p), m = read_all(path("t.fpt"));
        c.damage(b, m);
        write_all(p, b);
        write_all(path("t.fpt"), m);
        auto& t = s().use(p, {.alias = "t", .again = false, .area = 0});
        s().use(p, {.alias = "t2", .again = true, .area = 0});  // a second alias says nothing again
        EXPECT_TRUE(t.file().damaged().contains(QString::fromUtf8(c.named)))
            << c.what << ": " << t.file().damaged().toStdString();
        // An assertion that stops the test, as told[0] is read next and needs an element.
        ASSERT_EQ(told.size(), 1u) << c.what;
        EXPECT_EQ(told[0], t.file().damaged()) << c.what;
        EXPECT_FALSE(t.file().writable()) << c.what;
        EXPECT_EQ(t.reccount(), c.records) << c.what;
        t.go(2);
        EXPECT_EQ(t.value("name").as_string().trimmed(), QStringLiteral("имя2")) << c.what;
        if (c.memo_reads) {
            EXPECT_EQ(t.value("note").as_string(), QStringLiteral("memo 2")) << c.what;
        }
        // Each way of changing the table is tried in turn, since each has to refuse by itself; the
        // byte comparison below then shows that none wrote anything before it threw.
        EXPECT_THROW(t.replace("name", core::Value::text("x")), core::Error) << c.what;
        EXPECT_THROW(t.replace("note", core::Value::memo("x")), core::Error) << c.what;
        EXPECT_THROW(t.append_blank(), core::Error) << c.what;
        EXPECT_THROW(t.delete_record(), core::Error) << c.what;
        EXPECT_THROW(t.pack(), core::Error) << c.what;
        EXPECT_THROW(t.zap(), core::Error) << c.what;
        EXPECT_THROW(t.alter({}), core::Error) << c.what;
        // Done once more to look at the message, which EXPECT_THROW does not give access to.
        try {
            t.append_blank();
        } catch (const core::Error& e) {
            EXPECT_TRUE(e.message().contains(t.file().damaged())) << c.what << ": " << e.message().toStdString();
        }
        // Both aliases are closed before the comparison, so a write made on closing would show
        // too, and the next case can build its files again.
        s().close("t2");
        s().close("t");
        EXPECT_EQ(read_all(p), b) << c.what;
        EXPECT_EQ(read_all(path("t.fpt")), m) << c.what;
    }
    // A file whose count is right is not damaged, nor told.
    told.clear();
    s().use(make(), {.alias = "t", .again = false, .area = 0});
    EXPECT_TRUE(s().cursor("t")->file().damaged().isEmpty());
    EXPECT_TRUE(told.empty());
    tables::set_damage_notice({});
}

TEST_F(DamagedTable, RecordsPastTheCountOfAnAppendUnderWayAreNoDamage) {
    const QString p = make();
    QByteArray b = read_all(p);
    // The count says 2 while the bytes of three records are there, the state between writing a
    // record and counting it.
    put32(b, 4, 2);
    write_all(p, b);
    auto appender = tables::DbfFile::open(p);  // holds the header lock as an append does
    // The lock is taken before the second open, which has to find it held by another DbfFile to
    // read the extra record as an append in progress.
    appender->lock_header();
    auto meanwhile = tables::DbfFile::open(p, tables::DbfFile::Mode::ReadOnly);
    EXPECT_TRUE(meanwhile->damaged().isEmpty()) << meanwhile->damaged().toStdString();
    EXPECT_EQ(meanwhile->record_count(), 2);
    appender->unlock_header();
    // With no append under way the same bytes are a wrong count.
    EXPECT_FALSE(tables::DbfFile::open(p, tables::DbfFile::Mode::ReadOnly)->damaged().isEmpty());
}

TEST_F(DamagedTable, MemoProblemsStayInTheirField) {
    const QString p = make();
    QByteArray b = read_all(p);
    // Record 2 starts at 415; the flag, name and day take 19 bytes, so the block number of note
    // lies at 434.
    put32(b, header + reclen + 1 + 10 + 8, 999999);  // record 2's memo block past the end
    write_all(p, b);
    auto& t = s().use(p, {.alias = "t", .again = false, .area = 0});
    t.go(2);
    EXPECT_EQ(t.value("name").as_string().trimmed(), QStringLiteral("имя2"));
    // Opening the table and reading name have succeeded by now; the bad block number fails when
    // the memo itself is read.
    try {
        t.value("note");
        ADD_FAILURE() << "read a memo past the end";
    } catch (const core::Error& e) {
        EXPECT_TRUE(e.message().contains("t.fpt")) << e.message().toStdString();
    }
    // The failed read must not spoil the cursor or the memo file for other records.
    t.go(3);
    EXPECT_EQ(t.value("note").as_string(), QStringLiteral("memo 3"));
    s().close("t");

    // With the memo file gone altogether the table still opens, but read-only: name can be read
    // and note throws.
    QFile::remove(path("t.fpt"));
    auto& u = s().use(p, {.alias = "u", .again = false, .area = 0});
    EXPECT_FALSE(u.file().writable());
    u.go(1);
    EXPECT_EQ(u.value("name").as_string().trimmed(), QStringLiteral("имя1"));
    EXPECT_THROW(u.value("note"), core::Error);
}

TEST_F(DamagedTable, ForeignStructuralIndexFlagIsClearedOnFirstWrite) {
    const QString p = make();
    QByteArray b = read_all(p);
    // The lowest bit of byte 28 marks a structural index. The other bits are kept, as they carry
    // flags of their own.
    b[28] = char(b[28] | 0x01);
    write_all(p, b);
    // The contents are no real index, so the test passes if the index is neither parsed nor
    // rewritten, which the last check confirms.
    write_all(path("t.cdx"), "their index");
    auto& t = s().use(p, {.alias = "t", .again = false, .area = 0});
    EXPECT_TRUE(t.file().structural_index_flag());
    t.go(1);
    EXPECT_EQ(t.value("name").as_string().trimmed(), QStringLiteral("имя1"));
    EXPECT_EQ(uchar(read_all(p)[28]) & 1, 1);  // reading changes nothing
    t.replace("name", core::Value::text("new"));
    // Read from the disk while the table is still open, so the flag has to be cleared by the write
    // itself and not on closing.
    EXPECT_EQ(uchar(read_all(p)[28]) & 1, 0);
    EXPECT_EQ(read_all(path("t.cdx")), QByteArray("their index"));
}

TEST_F(DamagedTable, OlderVariantWithDbtMemoReadsAndWrites) {
    // dBase III with memo: C10 and M10 (ASCII block numbers), 512-byte blocks.
    QByteArray h(32 + 64 + 1, '\0');
    h[0] = char(0x83);
    put32(h, 4, 2);
    // The header is 32 + 64 + 1 = 97 bytes and a record 21, so the low byte of each length is
    // enough and the high bytes stay zero.
    h[8] = char(h.size());
    h[10] = char(1 + 10 + 10);
    // Fills one 32-byte field descriptor: name at its start, type at byte 11, width at byte 16.
    // The name ends at the zeros already in the array, so it must stay shorter than 11 characters.
    auto field = [&](int at, const char* name, char type, int width) {
        memcpy(h.data() + at, name, strlen(name));
        h[at + 11] = type;
        h[at + 16] = char(width);
    };
    field(32, "NAME", 'C', 10);
    field(64, "NOTE", 'M', 10);
    h[96] = 0x0D;
    // The block number is ten characters of text, aligned right. Record 1 points to block 1, and
    // the blank number of record 2 means that it has no memo.
    QByteArray recs = QByteArray(" ") + QByteArray("Ivanov    ") + QByteArray("         1") + QByteArray(" ") +
                      QByteArray("Petrov    ") + QByteArray("          ");
    write_all(path("old.dbf"), h + recs + "\x1A");
    QByteArray memo(512, '\0');
    // The next free block is 2: block 0 is this header and block 1, at byte 512, holds the one
    // memo.
    put32(memo, 0, 2);
    // Two 1A bytes end the text and zeros fill up the block, so the file is exactly 1024 bytes and
    // a new memo starts on a block boundary.
    memo += QByteArray("old memo text\x1A\x1A").leftJustified(512, '\0');
    write_all(path("old.dbt"), memo);

    auto& t = s().use(path("old.dbf"), {.alias = "old", .again = false, .area = 0});
    EXPECT_TRUE(t.file().damaged().isEmpty()) << t.file().damaged().toStdString();
    t.go(1);
    EXPECT_EQ(t.value("note").as_string(), QStringLiteral("old memo text"));
    t.go(2);
    EXPECT_EQ(t.value("note").as_string(), QString());
    t.replace("note", core::Value::memo(QStringLiteral("новая")));
    s().close("old");
    // Opened again so that the values come from the files; record 1 is checked too, because the
    // new memo must not overwrite the old block.
    auto& again = s().use(path("old.dbf"), {.alias = "old", .again = false, .area = 0});
    again.go(2);
    EXPECT_EQ(again.value("note").as_string(), QStringLiteral("новая"));
    again.go(1);
    EXPECT_EQ(again.value("note").as_string(), QStringLiteral("old memo text"));
}

}  // namespace
