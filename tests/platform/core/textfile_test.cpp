/*
 * Checks reading, splitting and writing of CP1251 text files through real files in a temporary
 * folder. The fixture turns bytes into a numbered file and reads a path back as raw bytes or as
 * lines, so the reader is judged against hand-made bytes and the writers against the bytes they
 * leave. The first tests cover line ends, long lines and block boundaries; the later ones cover
 * decoding, replacing, appending, and the errors for a missing path or a refused write.
 */
#include "core/codepage.h"
#include "core/error.h"
#include "core/textfile.h"
#include "support/file_size_limit.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace core;
using namespace Qt::StringLiterals;

namespace {

class TextFiles : public ::testing::Test {
protected:
    // The running number gives each call a path of its own, so one test can hold several files.
    // The local QFile closes on return, so the bytes are written out before the caller opens the
    // path.
    QString file(const QByteArray& bytes) {
        const QString p = tmp.path() + u"/f"_s + QString::number(++n) + u".txt"_s;
        QFile f(p);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return p;
    }
    static QByteArray bytes_of(const QString& p) {
        QFile f(p);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    }
    static std::vector<QByteArray> lines_of(const QString& p) {
        std::vector<QByteArray> out;
        LineReader r(p);
        while (!r.eof()) out.push_back(r.read_line());
        // A loop that ended early, or a reader that miscounted a two-byte line end, would leave
        // the position different from the file size.
        EXPECT_EQ(r.position(), r.size());
        return out;
    }
    QTemporaryDir tmp;
    int n = 0;
};

}  // namespace

TEST_F(TextFiles, LineEndsAndTheLastLine) {
    struct Case {
        QByteArray bytes;
        std::vector<QByteArray> lines;
    };
    // CR LF is one end, and so is a lone CR or LF. "a\r\r\nb\n\n" is thus a, CR, nothing, CR LF,
    // b, LF, nothing, LF: four lines, and the last end adds no fifth.
    const Case cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\r\n", {"a"}},
        {"a\r\nb\nc\rd", {"a", "b", "c", "d"}},
        {"\r\n\r\n", {"", ""}},
        {"a\r\r\nb\n\n", {"a", "", "b", ""}},
        {"a\n\rb", {"a", "", "b"}},  // LF CR is two line ends
        {"\t x \r\n", {"\t x "}},
    };
    for (const auto& c : cases) EXPECT_EQ(lines_of(file(c.bytes)), c.lines) << c.bytes.toStdString();

    LineReader empty(file(""));
    EXPECT_TRUE(empty.eof());
    EXPECT_EQ(empty.size(), 0);
    EXPECT_EQ(empty.read_line(), QByteArray());
}

TEST_F(TextFiles, LongLinesComeBackIn8192BytePieces) {
    const QByteArray x(10000, 'x'), y(8192, 'y');
    EXPECT_EQ(lines_of(file(x + "\r\nz")),
              (std::vector<QByteArray>{QByteArray(8192, 'x'), QByteArray(1808, 'x'), "z"}));
    // Exactly 8192 bytes and the line end: one line, no empty one after it.
    EXPECT_EQ(lines_of(file(y + "\r\nz")), (std::vector<QByteArray>{y, "z"}));
    EXPECT_EQ(lines_of(file(y + y)), (std::vector<QByteArray>{y, y}));
}

TEST_F(TextFiles, BigFilesAcrossBlockBoundaries) {
    // CR LF pairs falling on every offset around the reader's 1 MB blocks.
    QByteArray big;
    std::vector<QByteArray> want;
    int i = 0;
    while (big.size() < 3 * 1024 * 1024 + 100) {
        // rightJustified pads but does not cut, so the lengths run up to 96 characters and the CR
        // LF pairs drift across the block boundaries.
        QByteArray line = QByteArray::number(i).rightJustified(i % 97, '-');
        ++i;
        want.push_back(line);
        big += line + "\r\n";
    }
    LineReader r(file(big));
    EXPECT_EQ(r.size(), big.size());
    std::vector<QByteArray> got;
    qint64 half = 0;
    while (!r.eof()) {
        got.push_back(r.read_line());
        // The lengths repeat every 97 lines, so half the lines are close to half the bytes; the
        // wide window below asks that the position moves along with the lines handed out.
        if (got.size() == want.size() / 2) half = r.position();
    }
    EXPECT_EQ(got, want);
    EXPECT_GT(half, big.size() / 3);
    EXPECT_LT(half, big.size() * 2 / 3);
}

TEST_F(TextFiles, DecodingWholeFilesAndSplits) {
    const QString p = file(to_cp1251(u"Счет 60\r\nСальдо №1"_s));
    LineReader r(p);
    EXPECT_EQ(r.read_text_line(), u"Счет 60"_s);
    EXPECT_EQ(r.read_text_line(), u"Сальдо №1"_s);
    EXPECT_TRUE(r.eof());
    EXPECT_EQ(read_text_file(p), u"Счет 60\r\nСальдо №1"_s);

    const QString t = u"a\r\n\r\nb\rc\n\nd\r\n"_s;
    EXPECT_EQ(split_lines(t), (QStringList{u"a"_s, u""_s, u"b"_s, u"c"_s, u""_s, u"d"_s}));
    EXPECT_EQ(split_lines(t, false), (QStringList{u"a"_s, u"b"_s, u"c"_s, u"d"_s}));
    // Here CR and LF break separately, so the pair puts an empty item between them. The break at
    // the very end adds none, which is why "a\r\n" gives two items and not three.
    EXPECT_EQ(split_each_break(u"a\r\nb\rc"_s), (QStringList{u"a"_s, u""_s, u"b"_s, u"c"_s}));
    EXPECT_EQ(split_each_break(u"a\r\n"_s), (QStringList{u"a"_s, u""_s}));
    EXPECT_TRUE(split_lines(QString()).isEmpty());

    try {
        read_text_file(tmp.path() + u"/missing.txt"_s);
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.number(), err::file_not_found);
    }
    EXPECT_THROW(LineReader(tmp.path() + u"/missing.txt"_s), Error);
}

TEST_F(TextFiles, WritersAndTheirLineEnds) {
    const QString p = tmp.path() + u"/out.txt"_s;
    {
        TextWriter w(p);
        w.write(u"Итог"_s);
        w.write_line(u"\t1"_s);
        w.write_bytes(QByteArray("raw\r", 4));
        w.close();
    }
    EXPECT_EQ(bytes_of(p), to_cp1251(u"Итог\t1\r\nraw\r"_s));
    append_text_file(p, u"ещё"_s);
    EXPECT_EQ(bytes_of(p), to_cp1251(u"Итог\t1\r\nraw\rещё"_s));
    write_text_file(p, u"новый"_s);  // replaces
    EXPECT_EQ(bytes_of(p), to_cp1251(u"новый"_s));
    // 0xC0 is the Cyrillic capital A in CP1251: raw bytes must go out unconverted and come back
    // decoded.
    write_file_bytes(p, QByteArray("\xC0\r\n", 3));
    EXPECT_EQ(read_text_file(p), u"А\r\n"_s);
    TextWriter(p, TextWriter::Mode::Append).write_line(u"x"_s);  // the destructor closes
    EXPECT_EQ(bytes_of(p), QByteArray("\xC0\r\nx\r\n"));

    EXPECT_THROW(TextWriter(tmp.path() + u"/no/such/folder/x.txt"_s), Error);
}

TEST_F(TextFiles, AWriteTheDiskRefusesSaysWhyInWords) {
    const QString p = tmp.path() + u"/full.txt"_s;
    QString message;
    try {
        // Declared before the writer, so the limit still holds while the writer is destroyed. A
        // line is 25 characters and CR LF, 27 bytes, so 1000 lines make 27,000 bytes against
        // 4,096; the error may come from write_line or from close.
        test_support::FileSizeLimit limit(4096);
        TextWriter w(p);
        for (int i = 0; i < 1000; ++i) w.write_line(u"строка, которой нет места"_s);
        w.close();
    } catch (const Error& e) {
        message = e.message();
    }
    EXPECT_EQ(message, u"Ошибка записи в файл '"_s + p + u"': превышен допустимый размер файла"_s);
}
