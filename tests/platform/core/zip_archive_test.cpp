/*
 * Checks the zip writer and reader against each other, against Python's zipfile and against
 * archives changed by hand. Each test writes an archive into a temporary folder and opens it with
 * a new reader; the damaged archive and the one with false sizes are made by overwriting bytes in
 * place. Opening and reading are separate outcomes: a reader can be open and still refuse a
 * member, and the altered members must read as false with an empty output.
 */
#include "core/zip_archive.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(ZipArchive, PartsWrittenAreReadBackByNameInAnyLetterCase) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("book.xlsx"));
    const QByteArray big(200000, 'x');
    ASSERT_TRUE(core::write_zip(path, {{QStringLiteral("xl/workbook.xml"), "<workbook/>"},
                                       {QStringLiteral("xl/Лист.xml"), QStringLiteral("текст").toUtf8()},
                                       {QStringLiteral("big.bin"), big},
                                       {QStringLiteral("empty"), QByteArray()}}));
    const core::ZipReader zip(path);
    ASSERT_TRUE(zip.is_open());
    EXPECT_EQ(zip.names().size(), 4);
    QByteArray out;
    ASSERT_TRUE(zip.read(QStringLiteral("XL/WORKBOOK.XML"), out));
    EXPECT_EQ(out, "<workbook/>");
    // The stored name has a capital Cyrillic letter, so matching has to fold more than ASCII.
    ASSERT_TRUE(zip.read(QStringLiteral("xl/лист.xml"), out));
    EXPECT_EQ(QString::fromUtf8(out), QStringLiteral("текст"));
    ASSERT_TRUE(zip.read(QStringLiteral("big.bin"), out));
    EXPECT_EQ(out, big);
    // The output still holds the big member here, so a success that did not replace it would show.
    ASSERT_TRUE(zip.read(QStringLiteral("empty"), out));
    EXPECT_TRUE(out.isEmpty());
    EXPECT_FALSE(zip.read(QStringLiteral("missing"), out));
    EXPECT_FALSE(zip.read(QStringLiteral("XL/WORKBOOK.XML"), out, Qt::CaseSensitive));
    EXPECT_TRUE(zip.read(QStringLiteral("xl/workbook.xml"), out, Qt::CaseSensitive));

    // An independent reader agrees.
    QProcess py;
    // testzip gives None when no member fails its CRC, and the printed length shows that big.bin
    // unpacks to its 200,000 bytes.
    py.start(QStringLiteral("python3"),
             {QStringLiteral("-c"),
              QStringLiteral("import zipfile,sys; z=zipfile.ZipFile(sys.argv[1]); print(z.testzip()); "
                             "print(len(z.read('big.bin')))"),
              path});
    ASSERT_TRUE(py.waitForFinished(30000));
    EXPECT_EQ(py.readAllStandardOutput(), "None\n200000\n");
}

TEST(ZipArchive, DamagedOrForeignFilesAreRefused) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.zip"));
    ASSERT_TRUE(core::write_zip(path, {{QStringLiteral("a.txt"), QByteArray(1000, 'a')}}));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // The local header takes 30 bytes and the name a.txt 5, so packed data starts no earlier than
    // offset 35. The XOR changes the byte whatever it was, and the length stays the same, so
    // writing from offset 0 replaces the whole file.
    QByteArray bytes = f.readAll();
    // Flip a byte inside the packed data: the CRC check catches it.
    bytes[40] = char(bytes[40] ^ 0x55);
    f.seek(0);
    f.write(bytes);
    f.close();
    QByteArray out;
    const core::ZipReader damaged(path);
    // The directory at the end is untouched, so opening succeeds and the damage shows when the
    // member is read.
    ASSERT_TRUE(damaged.is_open());
    EXPECT_FALSE(damaged.read(QStringLiteral("a.txt"), out));
    EXPECT_TRUE(out.isEmpty());

    const QString text = dir.filePath(QStringLiteral("plain.txt"));
    QFile t(text);
    ASSERT_TRUE(t.open(QIODevice::WriteOnly));
    t.write("not an archive at all, just some words");
    t.close();
    EXPECT_FALSE(core::ZipReader(text).is_open());
    EXPECT_FALSE(core::ZipReader(dir.filePath(QStringLiteral("none.zip"))).is_open());
}

// Members that unpack to far more than the archive could hold as a document
// (a few KB of blanks that unpack to megabytes) are refused, and the reader
// stops inflating at the bound instead of unpacking them whole.
TEST(ZipArchive, ABombIsRefusedAtTheBoundOnTheUnpackedTotal) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bomb.xlsx"));
    // One 600 KB member fits under the bound and two do not: 614,400 bytes pass, 1,228,800 are
    // refused. The 8 MB member is past it alone.
    const QByteArray blanks(8 << 20, ' '), third(600 << 10, ' ');
    ASSERT_TRUE(core::write_zip(path, {{QStringLiteral("big"), blanks},
                                       {QStringLiteral("a"), third},
                                       {QStringLiteral("b"), third},
                                       {QStringLiteral("c"), third}}));
    ASSERT_LT(QFileInfo(path).size(), 16 << 10);
    {
        const core::ZipReader zip(path);
        EXPECT_EQ(zip.unpack_limit(), core::ZipReader::unpack_floor);
        QByteArray out;
        EXPECT_FALSE(zip.read(QStringLiteral("big"), out));  // its stated size alone is past the bound
        EXPECT_TRUE(zip.over_limit());
        EXPECT_EQ(zip.unpacked(), 0);
        EXPECT_FALSE(zip.open_member(QStringLiteral("a"))) << "nothing more once refused";
    }
    {
        // A new reader is needed, since the one above refuses further members once it has met the
        // bound.
        const core::ZipReader zip(path);
        QByteArray out;
        EXPECT_TRUE(zip.read(QStringLiteral("a"), out));
        EXPECT_EQ(out, third);
        EXPECT_FALSE(zip.read(QStringLiteral("b"), out)) << "the two together are past the bound";
        EXPECT_TRUE(zip.over_limit());
    }

    // Sizes stated small in both headers: the stream stops where the member
    // runs past its stated size, long before the megabytes it holds.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    QByteArray bytes = f.readAll();
    // The member "big" was written first, so its local header is at offset 0 and its directory
    // entry is the first with this signature. The unpacked size is four little-endian bytes, at
    // offset 22 of the header and 24 of the entry; 00 10 00 00 is 0x1000.
    const qsizetype dir_at = bytes.indexOf(QByteArray("PK\x01\x02", 4));
    ASSERT_GT(dir_at, 0);
    const char small[4] = {'\x00', '\x10', 0, 0};  // 4096
    bytes.replace(22, 4, small, 4);
    bytes.replace(dir_at + 24, 4, small, 4);
    f.seek(0);
    f.write(bytes);
    f.close();
    const core::ZipReader liar(path);
    QByteArray out;
    EXPECT_FALSE(liar.read(QStringLiteral("big"), out));
    EXPECT_TRUE(out.isEmpty());
    // Up to 64 KB past the stated size is tolerated: 69,632 bytes against the 8,388,608 the member
    // holds.
    EXPECT_LE(liar.unpacked(), 4096 + 64 * 1024);
}

}  // namespace
