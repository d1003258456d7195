// auditdesk-xls: reads one sheet of an .xls workbook with libfreexl and
// writes its cells to standard output in the form filetools/xls_answer.h
// gives. Usage: auditdesk-xls FILE SHEET (the sheet's name in UTF-8, matched
// in any letter case). The program that starts it holds nothing in here:
// whatever the library reads past its buffers, it reads in this process.

#include "filetools/xls_answer.h"

#include <QByteArray>
#include <QString>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <freexl.h>
#include <unistd.h>

namespace {

using namespace filetools;

// Writes everything or ends the program: the reader then sees a cut answer.
void out(const char* data, size_t n) {
    while (n > 0) {
        const ssize_t w = ::write(STDOUT_FILENO, data, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) ::_exit(1);
        data += w;
        n -= size_t(w);
    }
}

// Cells go out in blocks, not one write each.
class Out {
public:
    ~Out() { flush(); }
    void byte(char c) { put(&c, 1); }
    void u32(quint32 v) { put(reinterpret_cast<const char*>(&v), sizeof v); }
    void put(const void* p, size_t n) {
        buf_.append(static_cast<const char*>(p), qsizetype(n));
        if (buf_.size() >= 1 << 16) flush();
    }
    void flush() {
        out(buf_.constData(), size_t(buf_.size()));
        buf_.clear();
    }

private:
    QByteArray buf_;
};

int read_sheet(const char* file, const QString& sheet_name) {
    Out o;
    const void* h = nullptr;
    if (freexl_open(file, &h) != FREEXL_OK) {
        if (h) freexl_close(h);
        o.byte(xls_unreadable);
        return 0;
    }
    unsigned int count = 0;
    freexl_get_info(h, FREEXL_BIFF_SHEET_COUNT, &count);
    int index = -1;
    for (unsigned int i = 0; i < count && index < 0; ++i) {
        const char* n = nullptr;
        if (freexl_get_worksheet_name(h, static_cast<unsigned short>(i), &n) == FREEXL_OK && n &&
            QString::fromUtf8(n).compare(sheet_name, Qt::CaseInsensitive) == 0)
            index = int(i);
    }
    if (index < 0 || freexl_select_active_worksheet(h, static_cast<unsigned short>(index)) != FREEXL_OK) {
        freexl_close(h);
        o.byte(xls_no_sheet);
        return 0;
    }
    unsigned int rows = 0;
    unsigned short cols = 0;
    freexl_worksheet_dimensions(h, &rows, &cols);
    o.byte(xls_read);
    o.u32(rows);
    o.u32(cols);
    auto text = [&](char kind, const char* t) {
        const quint32 n = t ? quint32(std::strlen(t)) : 0;
        o.byte(kind);
        o.u32(n);
        o.put(t, n);
    };
    auto number = [&](double d) {
        o.byte(cell_number);
        o.put(&d, sizeof d);
    };
    for (unsigned int r = 0; r < rows; ++r) {
        for (unsigned short c = 0; c < cols; ++c) {
            FreeXL_CellValue v;
            if (freexl_get_cell_value(h, r, c, &v) != FREEXL_OK) {
                o.byte(cell_null);
                continue;
            }
            switch (v.type) {
                case FREEXL_CELL_INT: number(double(v.value.int_value)); break;
                case FREEXL_CELL_DOUBLE: number(v.value.double_value); break;
                case FREEXL_CELL_TEXT:
                case FREEXL_CELL_SST_TEXT: text(cell_text, v.value.text_value); break;
                case FREEXL_CELL_DATE:
                case FREEXL_CELL_DATETIME:
                case FREEXL_CELL_TIME: text(cell_date, v.value.text_value); break;
                default: o.byte(cell_null); break;
            }
        }
    }
    o.flush();
    freexl_close(h);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s FILE SHEET\n", argv[0]);
        return 2;
    }
    return read_sheet(argv[1], QString::fromUtf8(argv[2]));
}
