// Picture records: a picture from a file, a picture field or an expression,
// placed in its frame by its stretch rule, on page images and in the PDF,
// HTML and RTF files.
#include "fake_pages.h"
#include "platform/report/report_fixture.h"
#include "report/outputs.h"
#include "report/report_run.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using namespace report;
namespace fx = report_fixture;

// 20 by 10 pixels at 96 dots to the inch: red on the left, blue on the right.
QImage two_colours() {
    QImage img(20, 10, QImage::Format_RGB32);
    img.fill(Qt::red);
    for (int y = 0; y < 10; ++y)
        for (int x = 10; x < 20; ++x) img.setPixelColor(x, y, Qt::blue);
    img.setDotsPerMeterX(3780);
    img.setDotsPerMeterY(3780);
    return img;
}

QByteArray png(const QImage& img) {
    QByteArray bytes;
    QBuffer b(&bytes);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "PNG");
    return bytes;
}

FrxRecord picture(double hpos, const QString& source, int from, int stretch) {
    auto r = fx::record(frx_picture, 0);
    r.vpos = fx::px(10), r.hpos = hpos, r.height = fx::px(40), r.width = fx::px(40);
    r.name = source;
    r.offset = from;
    r.general = stretch;
    return r;
}

struct PictureTest : ::testing::Test {
    QTemporaryDir dir;
    tables::Session& s = tables::new_session();
    QString path = dir.filePath("_pic.frx");
    PictureTest() {
        two_colours().save(dir.filePath("two.png"));
        // plan2 with a picture field: the picture on row 1, nothing on row 2.
        auto& c = s.create_cursor(
            QStringLiteral("plan2"),
            {{QStringLiteral("name"), 'C', 10}, {QStringLiteral("file"), 'C', 20}, {QStringLiteral("pic"), 'W'}});
        c.append({core::Value::text("a"), core::Value::text("two.png"), core::Value::binary(png(two_colours()), 'W')});
        c.append({core::Value::text("b"), core::Value::text("none.png"), core::Value::binary({}, 'W')});
        c.go_top();
    }
    ~PictureTest() override { tables::release_session(s.id()); }

    void define(std::vector<FrxRecord> pictures) {
        std::vector<FrxRecord> out{fx::grid_report()[0], fx::band(band_detail, fx::px(60))};
        for (auto& p : pictures) out.push_back(std::move(p));
        fx::write_definition(path, std::move(out));
    }
    std::unique_ptr<ReportRun> run() {
        auto r = std::make_unique<ReportRun>(RunOptions{path, QStringLiteral("plan2"), &s, nullptr, {}});
        r->start();
        return r;
    }
};

std::vector<const RenderedObject*> pictures_of(const RenderedPage& p) {
    std::vector<const RenderedObject*> out;
    for (const auto& o : p.objects)
        if (o.kind == ObjectKind::image) out.push_back(&o);
    return out;
}

TEST_F(PictureTest, APictureFillsItsFrameByItsStretchRule) {
    // Pixels from the frame's top left corner (the page drawn at 96 dots to
    // the inch, a frame of 40 by 40 pixels) and the colour each must have.
    struct Probe {
        int x, y;
        QColor colour;
    };
    const struct {
        int stretch;
        std::vector<Probe> probes;
    } cases[] = {
        // At its own size, 20 by 10: the rest of the frame stays white.
        {picture_clip, {{5, 5, Qt::red}, {15, 5, Qt::blue}, {5, 15, Qt::white}, {25, 5, Qt::white}}},
        // Twice its size, 40 by 20, shape kept.
        {picture_keep_shape, {{10, 10, Qt::red}, {30, 10, Qt::blue}, {10, 30, Qt::white}}},
        // The whole frame.
        {picture_fill, {{10, 35, Qt::red}, {30, 35, Qt::blue}}},
    };
    for (const auto& c : cases) {
        define({picture(fx::px(100), QStringLiteral("\"two.png\""), picture_file, c.stretch)});
        auto r = run();
        const RenderedPage page = r->page(1);
        const auto pics = pictures_of(page);
        ASSERT_EQ(pics.size(), 2u);  // one a row
        // The page picture as the page-image output writes it, at 96 dots to the inch.
        QString error;
        const QString file = dir.filePath(QStringLiteral("page%1.png").arg(c.stretch));
        ASSERT_TRUE(write_page_image(*r, 1, file, ImageType::png, false, &error)) << error.toStdString();
        const QImage img(file);
        ASSERT_EQ(img.width(), qRound(page.width / 10));
        for (const RenderedObject* o : pics) {
            const int fx0 = qRound(o->left / 10), fy0 = qRound(o->top / 10);
            for (const Probe& p : c.probes)
                EXPECT_EQ(img.pixelColor(fx0 + p.x, fy0 + p.y), p.colour)
                    << "stretch " << c.stretch << " at " << p.x << "," << p.y;
        }
    }
}

TEST_F(PictureTest, PicturesComeFromAFileAFieldOrAnExpression) {
    define({picture(fx::px(10), QStringLiteral("two.png"), picture_file, picture_clip),
            picture(fx::px(100), QStringLiteral("plan2.pic"), picture_field, picture_clip),
            picture(fx::px(200), QStringLiteral("ALLTRIM(plan2.file)"), picture_expression, picture_clip),
            picture(fx::px(300), QStringLiteral("missing.png"), picture_file, picture_clip),
            picture(fx::px(400), QStringLiteral("plan2.nofield"), picture_field, picture_clip)});
    auto r = run();
    const RenderedPage page = r->page(1);
    const auto pics = pictures_of(page);
    ASSERT_EQ(pics.size(), 10u);
    // Row 1: the file, the field and the file the expression names; nothing from the missing ones.
    const bool row1[] = {true, true, true, false, false};
    // Row 2: the field is empty and its expression names no file.
    const bool row2[] = {true, false, false, false, false};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(!pics[size_t(i)]->image.isNull(), row1[i]) << "row 1, picture " << i;
        EXPECT_EQ(!pics[size_t(5 + i)]->image.isNull(), row2[i]) << "row 2, picture " << i;
    }
    EXPECT_EQ(pics[1]->image.size(), QSize(20, 10));
    // The missing file and the missing field are each named once.
    const QStringList problems = r->problems();
    EXPECT_EQ(problems.filter("missing.png").size(), 1) << problems.join('\n').toStdString();
    EXPECT_EQ(problems.filter("nofield").size(), 1) << problems.join('\n').toStdString();
}

QByteArray read_all(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST_F(PictureTest, APictureOfTheReportIsInItsPdfHtmlAndRtf) {
    define({picture(fx::px(100), QStringLiteral("plan2.pic"), picture_field, picture_keep_shape)});
    QString error;
    {
        auto r = run();
        const QString pdf = dir.filePath("r.pdf");
        ASSERT_TRUE(write_pdf(*r, pdf, {}, {}, &error)) << error.toStdString();
        // pdfimages lists the picture at its own pixels, once (row 2 has none).
        const QString list = test_pages::run(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf});
        const QStringList images =
            list.split('\n').filter(QRegularExpression(QStringLiteral("^\\s+1\\s+\\d+\\s+image")));
        ASSERT_EQ(images.size(), 1) << list.toStdString();
        EXPECT_TRUE(images[0].contains(QRegularExpression(QStringLiteral("image\\s+20\\s+10\\s"))))
            << list.toStdString();
    }
    {
        auto r = run();
        const QString htm = dir.filePath("r.htm");
        ASSERT_TRUE(write_html(*r, htm, {}, &error)) << error.toStdString();
        EXPECT_EQ(QImageReader(dir.filePath("r_IMAGES/page1_1.png")).size(), QSize(20, 10));
        EXPECT_FALSE(QFile::exists(dir.filePath("r_IMAGES/page1_2.png")));
        // Drawn twice its size, its shape kept: 40 by 20 pixels.
        EXPECT_TRUE(read_all(htm).contains("width:40.0px;height:20.0px;\" src=\"r_IMAGES/page1_1.png\""));
    }
    {
        auto r = run();
        const QString rtf = dir.filePath("r.rtf");
        ASSERT_TRUE(write_rtf(*r, rtf, {}, &error)) << error.toStdString();
        const QByteArray bytes = read_all(rtf);
        EXPECT_EQ(bytes.count("{\\sp{\\sn shapeType}{\\sv 75}}"), 1);
        // 40 by 20 pixels are 600 by 300 twips.
        EXPECT_TRUE(bytes.contains("\\pngblip\\picw20\\pich10\\picwgoal600\\pichgoal300\r\n"));
        // The picture itself, read back from the document.
        const qsizetype at = bytes.indexOf("\\pichgoal300\r\n") + 14;
        const QImage back = QImage::fromData(QByteArray::fromHex(bytes.mid(at, bytes.indexOf('}', at) - at)));
        ASSERT_EQ(back.size(), QSize(20, 10));
        EXPECT_EQ(back.pixelColor(2, 2), QColor(Qt::red));
        EXPECT_EQ(back.pixelColor(17, 2), QColor(Qt::blue));
    }
}

}  // namespace
