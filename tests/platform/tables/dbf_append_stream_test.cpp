// Bulk appends through the record stream and appends that meet a full disk:
// the file always holds whole records under its count, with the end mark.
#include "table_fixture.h"

#include "core/error.h"
#include "tables/dbf_file.h"
#include "tables/dbf_file_append.h"
#include "tables/record_batch.h"
#include "tables/record_blocks.h"

#include <QCryptographicHash>
#include <QFile>
#include <cstring>

using tables_test::TableTest;

namespace {

QByteArray read_all(const QString& p) {
    QFile f(p);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

const tables::FieldList k_fields = {{"name", 'C', 200}, {"num", 'N', 10}, {"day", 'D'}};

// Record i of the test data.
QByteArray record(tables::DbfFile& f, qint64 i) {
    QByteArray rec = f.blank_record();
    f.encode(rec.data(), 0, core::Value::text(QStringLiteral("строка %1").arg(i)));
    f.encode(rec.data(), 1, core::Value::number(double(i)));
    return rec;
}

qint64 header_count(const QByteArray& b) {
    const auto* h = reinterpret_cast<const unsigned char*>(b.constData());
    return qint64(h[4]) | (qint64(h[5]) << 8) | (qint64(h[6]) << 16) | (qint64(h[7]) << 24);
}

struct Fault {
    explicit Fault(qint64 bytes) { tables::DbfFile::set_write_fault(bytes); }
    ~Fault() { tables::DbfFile::set_write_fault(-1); }
};

class AppendStream : public TableTest {
protected:
    // The file holds exactly `count` records, counted, with the end mark after them.
    void expect_whole(const QString& p, qint64 count) {
        const QByteArray b = read_all(p);
        auto f = tables::DbfFile::open(p);
        EXPECT_TRUE(f->damaged().isEmpty()) << f->damaged().toStdString();
        EXPECT_EQ(header_count(b), count);
        EXPECT_EQ(b.size(), f->header_length() + count * f->record_length() + 1);
        EXPECT_EQ(b.back(), '\x1A');
        QByteArray rec(f->record_length(), ' ');
        for (qint64 r = 1; r <= count; ++r) {
            ASSERT_TRUE(f->read_record(r, rec.data()));
            ASSERT_EQ(f->decode(rec.constData(), 1).as_double(), double(r)) << "record " << r;
        }
    }
};

}  // namespace

TEST_F(AppendStream, WritesTheSameBytesAsPlainAppends) {
    // Chunks of one record, of a few, and larger than the data; after records
    // already in the file and on an empty one; past the page cache and through it.
    for (qint64 chunk : {1, 3, 17, 5000}) {
        for (qint64 before : {0, 5, 30}) {
            for (bool direct : {true, false}) {
                const QString a = path(QStringLiteral("a%1_%2_%3.dbf").arg(chunk).arg(before).arg(direct));
                const QString b = path(QStringLiteral("b%1_%2_%3.dbf").arg(chunk).arg(before).arg(direct));
                auto fa = tables::DbfFile::create(a, k_fields);
                auto fb = tables::DbfFile::create(b, k_fields);
                const qint64 n = 1000;
                for (qint64 i = 1; i <= n + before; ++i) fa->append_record(record(*fa, i).constData());
                for (qint64 i = 1; i <= before; ++i) fb->append_record(record(*fb, i).constData());
                {
                    tables::RecordStream s(*fb, chunk, direct);
                    for (qint64 i = before + 1; i <= n + before; ++i) {
                        const QByteArray rec = record(*fb, i);
                        std::memcpy(s.next(), rec.constData(), size_t(rec.size()));
                        if (s.pending() >= chunk) s.submit();
                    }
                    s.finish();
                    EXPECT_EQ(s.stored(), n);
                }
                EXPECT_EQ(fb->record_count(), n + before);
                const QByteArray ba = read_all(a), bb = read_all(b);
                EXPECT_EQ(ba.size(), bb.size()) << chunk;
                EXPECT_EQ(QCryptographicHash::hash(ba, QCryptographicHash::Sha256),
                          QCryptographicHash::hash(bb, QCryptographicHash::Sha256))
                    << "chunk " << chunk << " after " << before << " direct " << direct;
            }
        }
    }
}

TEST_F(AppendStream, AFullDiskLeavesTheStoredRecordsWhole) {
    const QString p = path("full.dbf");
    auto f = tables::DbfFile::create(p, k_fields);
    const qint64 reclen = f->record_length();
    for (qint64 i = 1; i <= 10; ++i) f->append_record(record(*f, i).constData());
    // Plain appends: a batch cut short after a record and a half.
    {
        Fault full(reclen * 3 / 2);
        QByteArray batch;
        for (qint64 i = 11; i <= 14; ++i) batch += record(*f, i);
        try {
            f->append_records(batch.constData(), 4);
            ADD_FAILURE() << "no failure";
        } catch (const core::Error& e) {
            EXPECT_TRUE(e.message().contains(p)) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(QString::fromLocal8Bit(std::strerror(ENOSPC))))
                << e.message().toStdString();
        }
    }
    expect_whole(p, 10);
    // The stream: its first chunks go, the one that meets the full disk and
    // every later one do not.
    for (bool direct : {true, false}) {
        const qint64 before = f->record_count();
        Fault full(100 * 1024);
        tables::RecordStream s(*f, 20, direct);
        QString failure;
        qint64 i = before + 1;
        try {
            for (; i <= before + 2000; ++i) {
                const QByteArray rec = record(*f, i);
                std::memcpy(s.next(), rec.constData(), size_t(rec.size()));
                if (s.pending() >= 20) s.submit();
            }
            s.finish();
        } catch (const core::Error& e) {
            failure = e.message();
        }
        EXPECT_TRUE(failure.contains(p)) << failure.toStdString();
        EXPECT_LT(i, before + 2000);  // the caller heard of it while it still had records
        try {
            s.finish();
        } catch (const core::Error&) {}
        EXPECT_TRUE(s.failed());
        EXPECT_TRUE(s.consistent());
        EXPECT_GT(s.stored(), 0);
        EXPECT_LT(s.stored(), 100 * 1024 / reclen);
        EXPECT_EQ(s.stored() % 20, 0);
        expect_whole(p, before + s.stored());
    }
    // Space again: appends go on after the stored records.
    f->append_record(record(*f, f->record_count() + 1).constData());
    expect_whole(p, f->record_count());
}

TEST_F(AppendStream, BatchesKeepWholeRecordsAndCountTheBatchesThatFailed) {
    // Batches of 7 records; the disk fills inside the third batch.
    const QString p = path(QStringLiteral("batch.dbf"));
    auto f = tables::DbfFile::create(p, k_fields);
    tables::RecordBatch batch(*f, 7 * f->record_length());
    {
        Fault full(16 * f->record_length() + 1);
        for (qint64 i = 1; i <= 30; ++i) {
            const QByteArray rec = record(*f, i);
            std::memcpy(batch.next(), rec.constData(), size_t(rec.size()));
            if (batch.full()) batch.flush_counting();
        }
        batch.flush_counting();
    }
    EXPECT_EQ(batch.stored(), 14);
    EXPECT_EQ(batch.failed(), 16);
    f.reset();
    expect_whole(p, 14);

    // The block reader sees every record once, in order, and stops at the file's end.
    auto g = tables::DbfFile::open(p);
    QByteArray buf;
    std::vector<qint64> seen;
    const bool whole = tables::read_blocks(
        *g, 1, 100, buf,
        [&](const char* block, qint64 first, qint64 got) {
            for (qint64 k = 0; k < got; ++k) {
                EXPECT_EQ(g->decode(block + k * g->record_length(), 1).as_double(), double(first + k));
                seen.push_back(first + k);
            }
        },
        3 * g->record_length());
    EXPECT_TRUE(whole);
    ASSERT_EQ(seen.size(), 14u);
    EXPECT_EQ(seen.back(), 14);
}

TEST_F(AppendStream, ABatchOfShortRecordsGoesWhenItsMemoBlocksFillIt) {
    // Short records, long memos: the batch goes at its byte size of memo
    // blocks, and the table and memo file are the bytes one large batch writes.
    const tables::FieldList fields = {{"num", 'N', 10}, {"text", 'M', 4}};
    auto fill = [&](const QString& name, qint64 batch_bytes, qint64& most_pending) {
        auto f = tables::DbfFile::create(path(name), fields);
        tables::RecordBatch batch(*f, batch_bytes);
        most_pending = 0;
        for (qint64 i = 1; i <= 300; ++i) {
            char* rec = batch.next();
            batch.put(rec, 0, core::Value::number(double(i)));
            batch.put(rec, 1, core::Value::memo(QString(300, QChar(u'а' + int(i % 32)))));
            most_pending = std::max(most_pending, batch.pending());
            if (batch.full()) batch.flush();
        }
        batch.flush();
    };
    qint64 small_pending = 0, large_pending = 0;
    fill("small.dbf", 4096, small_pending);
    fill("large.dbf", 1 << 30, large_pending);
    EXPECT_LE(small_pending, 13);  // 4096 bytes of 320-byte memo blocks
    EXPECT_EQ(large_pending, 300);
    for (const char* ext : {"dbf", "fpt"}) {
        const QByteArray a = read_all(path(QStringLiteral("small.%1").arg(QLatin1String(ext))));
        const QByteArray b = read_all(path(QStringLiteral("large.%1").arg(QLatin1String(ext))));
        EXPECT_FALSE(a.isEmpty()) << ext;
        EXPECT_EQ(a, b) << ext;
    }
    auto f = tables::DbfFile::open(path("small.dbf"));
    QByteArray rec(f->record_length(), ' ');
    ASSERT_TRUE(f->read_record(300, rec.data()));
    EXPECT_EQ(f->decode(rec.constData(), 1).as_string(), QString(300, QChar(u'а' + 300 % 32)));
}
