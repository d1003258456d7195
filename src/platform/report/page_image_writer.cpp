// Page images at the preview's scale (96 dots to the inch): PNG, JPEG and BMP
// through Qt, GIF through giflib, TIFF through libtiff (pages appended to one
// file), and EMF as a metafile holding the page as one bitmap. Each image is
// written beside its name first and renamed into place when it is whole.
#include "report/output_support.h"

#include "core/error.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <gif_lib.h>
#include <tiffio.h>
#include <cstring>

namespace report {

namespace {

constexpr int image_dpi = 96;

QImage render(PageSource& pages, int n) {
    const RenderedPage page = pages.page(n);
    return page_image(page, qMax(1, qRound(page.width / page_units_per_inch * image_dpi)));
}

bool write_gif(const QImage& source, const QString& path, QString* error) {
    const QImage img = source.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither | Qt::AvoidDither);
    QList<QRgb> table = img.colorTable();
    int bits = 1;
    while ((1 << bits) < table.size()) ++bits;
    ColorMapObject* map = GifMakeMapObject(1 << bits, nullptr);
    if (!map) return output::fail(error, output::cannot_write(path, QStringLiteral("нет памяти")));
    for (int i = 0; i < (1 << bits); ++i) {
        const QRgb c = i < table.size() ? table[i] : qRgb(0, 0, 0);
        map->Colors[i] = {GifByteType(qRed(c)), GifByteType(qGreen(c)), GifByteType(qBlue(c))};
    }
    int code = 0;
    GifFileType* gif = EGifOpenFileName(QFile::encodeName(path).constData(), false, &code);
    if (!gif) {
        GifFreeMapObject(map);
        return output::fail(error, output::cannot_write(path, QString::fromLatin1(GifErrorString(code))));
    }
    bool ok = EGifPutScreenDesc(gif, img.width(), img.height(), bits, 0, map) == GIF_OK &&
              EGifPutImageDesc(gif, 0, 0, img.width(), img.height(), false, nullptr) == GIF_OK;
    for (int y = 0; ok && y < img.height(); ++y)
        ok = EGifPutLine(gif, const_cast<GifPixelType*>(img.constScanLine(y)), img.width()) == GIF_OK;
    const int write_error = gif->Error;
    const bool closed = EGifCloseFile(gif, &code) == GIF_OK;
    GifFreeMapObject(map);
    if (!ok || !closed)
        return output::fail(error,
                            output::cannot_write(path, QString::fromLatin1(GifErrorString(ok ? code : write_error))));
    return true;
}

bool write_tiff(const QImage& source, const QString& path, bool append, QString* error) {
    const QImage img = source.convertToFormat(QImage::Format_RGB888);
    TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), append ? "a" : "w");
    if (!tif) return output::fail(error, output::cannot_write(path, QStringLiteral("ошибка libtiff")));
    TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(img.width()));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(img.height()));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, float(image_dpi));
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, float(image_dpi));
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    bool ok = true;
    std::vector<unsigned char> line(size_t(img.width()) * 3);
    for (int y = 0; ok && y < img.height(); ++y) {
        std::memcpy(line.data(), img.constScanLine(y), line.size());
        ok = TIFFWriteScanline(tif, line.data(), uint32_t(y), 0) == 1;
    }
    ok = ok && TIFFWriteDirectory(tif) == 1;
    TIFFClose(tif);
    if (!ok) return output::fail(error, output::cannot_write(path, QStringLiteral("ошибка записи")));
    return true;
}

int tiff_pages(const QString& path) {
    TIFFSetWarningHandler(nullptr);
    TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "r");
    if (!tif) return 0;
    const int n = TIFFNumberOfDirectories(tif);
    TIFFClose(tif);
    return n;
}

// A metafile of three records: the header, one StretchDIBits with the page
// as a 32-bit bitmap (rows from the bottom), and the end record.
class EmfBytes {
public:
    void u32(quint32 v) {
        for (int i = 0; i < 4; ++i) b_ += char((v >> (8 * i)) & 0xff);
    }
    void i32(qint32 v) { u32(quint32(v)); }
    void u16(quint16 v) {
        b_ += char(v & 0xff);
        b_ += char(v >> 8);
    }
    void put_u32(qsizetype at, quint32 v) {
        for (int i = 0; i < 4; ++i) b_[at + i] = char((v >> (8 * i)) & 0xff);
    }
    QByteArray& bytes() { return b_; }

private:
    QByteArray b_;
};

QByteArray emf_of(const QImage& source) {
    const QImage img = source.convertToFormat(QImage::Format_RGB32);
    const int w = img.width(), h = img.height();
    const int mm_w = qRound(w * 25.4 / image_dpi), mm_h = qRound(h * 25.4 / image_dpi);
    const quint32 bits_size = quint32(w) * quint32(h) * 4;
    EmfBytes e;
    // EMR_HEADER
    e.u32(1);
    e.u32(108);
    for (int v : {0, 0, w - 1, h - 1}) e.i32(v);  // bounds, device pixels
    for (int v : {0, 0, mm_w * 100 - 1, mm_h * 100 - 1}) e.i32(v);  // frame, 0.01 mm
    e.u32(0x464D4520);  // " EMF"
    e.u32(0x10000);
    const qsizetype total_at = e.bytes().size();
    e.u32(0);  // bytes, set below
    e.u32(3);  // records
    e.u16(1);
    e.u16(0);
    e.u32(0);  // description
    e.u32(0);
    e.u32(0);  // palette entries
    e.i32(w);  // reference device, pixels
    e.i32(h);
    e.i32(mm_w);  // and millimetres
    e.i32(mm_h);
    e.u32(0);  // pixel format
    e.u32(0);
    e.u32(0);  // OpenGL
    e.i32(mm_w * 1000);
    e.i32(mm_h * 1000);
    // EMR_STRETCHDIBITS
    e.u32(81);
    e.u32(80 + 40 + bits_size);
    for (int v : {0, 0, w - 1, h - 1}) e.i32(v);
    for (int v : {0, 0, 0, 0, w, h}) e.i32(v);  // dest x, y; source x, y, width, height
    e.u32(80);  // header of the bitmap
    e.u32(40);
    e.u32(120);  // its bits
    e.u32(bits_size);
    e.u32(0);  // DIB_RGB_COLORS
    e.u32(0x00CC0020);  // SRCCOPY
    e.i32(w);
    e.i32(h);
    // BITMAPINFOHEADER
    e.u32(40);
    e.i32(w);
    e.i32(h);
    e.u16(1);
    e.u16(32);
    e.u32(0);  // BI_RGB
    e.u32(bits_size);
    e.i32(3780);  // 96 dots an inch in dots a metre
    e.i32(3780);
    e.u32(0);
    e.u32(0);
    for (int y = h - 1; y >= 0; --y) e.bytes().append(reinterpret_cast<const char*>(img.constScanLine(y)), w * 4);
    // EMR_EOF
    e.u32(14);
    e.u32(20);
    e.u32(0);
    e.u32(16);
    e.u32(20);
    e.put_u32(total_at, quint32(e.bytes().size()));
    return e.bytes();
}

// Whether every pixel of an RGB32 image is a grey (a page of black text and
// rules, antialiased).
bool greys_only(const QImage& img) {
    if (img.format() != QImage::Format_RGB32) return false;
    for (int y = 0; y < img.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            const QRgb c = line[x];
            if (qRed(c) != qGreen(c) || qGreen(c) != qBlue(c)) return false;
        }
    }
    return true;
}

const char* qt_format(ImageType type) {
    switch (type) {
        case ImageType::jpeg: return "JPEG";
        case ImageType::png: return "PNG";
        case ImageType::bmp: return "BMP";
        default: return nullptr;
    }
}

}  // namespace

bool image_type_for_extension(const QString& extension, ImageType* type) {
    const QString e = extension.trimmed().toLower().remove(u'.');
    ImageType t;
    if (e == QLatin1String("png"))
        t = ImageType::png;
    else if (e == QLatin1String("bmp") || e == QLatin1String("bitmap"))
        t = ImageType::bmp;
    else if (e == QLatin1String("jpg") || e == QLatin1String("jpeg"))
        t = ImageType::jpeg;
    else if (e == QLatin1String("gif"))
        t = ImageType::gif;
    else if (e == QLatin1String("tif") || e == QLatin1String("tiff"))
        t = ImageType::tiff;
    else if (e == QLatin1String("emf"))
        t = ImageType::emf;
    else
        return false;
    if (type) *type = t;
    return true;
}

QString page_image_file(const QString& destination, int page, int pages) {
    const QFileInfo fi(destination);
    QString ext = fi.suffix();
    if (ext.compare(QLatin1String("tiff"), Qt::CaseInsensitive) == 0) ext = ext.left(3);
    const QString folder = destination.contains(u'/') ? fi.path() + u'/' : QString();
    const QString number = pages > 1 ? QString::number(page) : QString();
    return folder + fi.completeBaseName() + number + (ext.isEmpty() ? QString() : u'.' + ext);
}

bool write_page_image(PageSource& pages, int n, const QString& path, ImageType type, bool append, QString* error) {
    const int total = pages.page_count();
    if (n < 1 || n > total)
        return output::fail(error, QStringLiteral("Нет страницы %1 (страниц %2).").arg(n).arg(total));
    if (!output::can_create(path, error)) return false;
    const bool appending = append && type == ImageType::tiff && QFileInfo(path).isFile();
    const int pages_before = appending ? tiff_pages(path) : 0;
    if (appending && pages_before < 1)
        return output::fail(error, output::cannot_write(path, QStringLiteral("файл не в формате TIFF")));
    output::Unfinished unfinished(path);
    const QString& scratch = unfinished.path();
    if (appending && !QFile::copy(path, scratch))
        return output::fail(error, output::cannot_write(path, QStringLiteral("не удалось скопировать файл")));

    const QImage img = render(pages, n);
    if (img.isNull()) return output::fail(error, output::cannot_write(path, QStringLiteral("страница пуста")));
    switch (type) {
        case ImageType::png:
        case ImageType::jpeg:
        case ImageType::bmp: {
            // PNG at a low zlib level: a report's page (few colours, long
            // runs) is encoded about a third faster, into no larger a file.
            // A page of greys is written as one grey channel, the same
            // picture in a third of the bytes to filter and compress.
            const QImage& out =
                type == ImageType::png && greys_only(img) ? img.convertToFormat(QImage::Format_Grayscale8) : img;
            if (!out.save(scratch, qt_format(type), type == ImageType::jpeg ? 90 : type == ImageType::png ? 80 : -1))
                return output::fail(error, output::cannot_write(path, QStringLiteral("ошибка записи")));
            break;
        }
        case ImageType::gif:
            if (!write_gif(img, scratch, error)) return false;
            break;
        case ImageType::tiff:
            if (!write_tiff(img, scratch, appending, error)) return false;
            break;
        case ImageType::emf: {
            QFile f(scratch);
            const QByteArray bytes = emf_of(img);
            if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size() || !f.flush())
                return output::fail(error, output::cannot_write(path, output::write_failure(f)));
            break;
        }
    }
    // Whole: a reader sees the image (the metafile: its stated length).
    bool whole = false;
    if (type == ImageType::tiff)
        whole = tiff_pages(scratch) == pages_before + 1;
    else if (type == ImageType::emf)
        whole = QFileInfo(scratch).size() > 108;
    else
        whole = QImageReader(scratch).size() == img.size();
    if (!whole)
        return output::fail(
            error, output::cannot_write(path, output::write_failure(path, QStringLiteral("файл записан не до конца"))));
    return unfinished.place({}, error);
}

}  // namespace report
