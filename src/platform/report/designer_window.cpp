/*
 * Loads a definition table into rows of values, lists them in a grid, checks each edit and writes
 * the rows out as a new table. load fills records_, from which fill derives rows_ and band_of_ and
 * rebuilds the grid; an edited cell goes through cell_edited back into records_ and sets
 * modified_. Both ways of saving end in write_table, which writes records_ alone, so an edit that
 * has not reached records_ is not saved. QueryUnload looks at modified_ to decide whether to ask.
 */
#include "report/designer_window.h"

#include "core/error.h"
#include "core/file_replace.h"
#include "core/unique_name.h"
#include "report/frx_fields.h"
#include "tables/cursor.h"
#include "tables/session.h"
#include "ui/guard.h"
#include "ui/prompts.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <functional>

namespace report {

namespace {

using core::Value;

// Height of the bar between two bands in the definition's units (20 pixels):
// each band's objects start below the bands above it and their bars.
constexpr double band_bar = 2083.333;
// One pixel at 96 to the inch, in units of 1/10000 inch: 10000 / 96 = 104.167.
constexpr double one_pixel = 104.167;

// One picker shared by all designer windows; while it is empty, cmdSaveAs_click falls back to
// default_pick.
DesignerWindow::NamePicker& picker() {
    static DesignerWindow::NamePicker p;
    return p;
}

// A cancelled dialog gives an empty string, which cmdSaveAs_click takes as no name chosen.
QString default_pick(QWidget* parent, const QString& start) {
    return QFileDialog::getSaveFileName(parent, QStringLiteral("Сохранить отчет как"), start,
                                        QStringLiteral("Отчеты (*.frx)"));
}

// The index also holds for the inner vectors of records_, because load stores each row in
// frx_fields() order. Case is ignored; an unknown name gives -1, which callers must check before
// indexing.
int field_index(const QString& name) {
    const tables::FieldList& f = frx_fields();
    for (size_t i = 0; i < f.size(); ++i)
        if (f[i].name.compare(name, Qt::CaseInsensitive) == 0) return int(i);
    return -1;
}

// Three decimals, as the numeric fields keep them, and always a decimal point: 2083.3333 is shown
// as 2083.333.
QString number_text(double d) { return QString::number(d, 'f', 3); }

}  // namespace

QString band_name(int objcode) {
    switch (objcode) {
        case band_title: return QStringLiteral("заголовок");
        case band_page_header: return QStringLiteral("верх страницы");
        case band_detail: return QStringLiteral("строка");
        case band_page_footer: return QStringLiteral("низ страницы");
        case band_summary: return QStringLiteral("итог");
        // A code outside the five known bands still gets a readable name with its number, so the
        // list can show it.
        default: return QStringLiteral("полоса %1").arg(objcode);
    }
}

// objcode matters only for bands, where it picks the band's name; for the other types it is
// ignored.
QString object_kind(int objtype, int objcode) {
    switch (objtype) {
        case frx_header: return QStringLiteral("отчет");
        case frx_line: return QStringLiteral("линия");
        case frx_box: return QStringLiteral("рамка");
        case frx_field: return QStringLiteral("поле");
        case frx_picture: return QStringLiteral("рисунок");
        case frx_band: return QStringLiteral("полоса: ") + band_name(objcode);
        default: return QStringLiteral("объект %1").arg(objtype);
    }
}

DesignerWindow::DesignerWindow() : ui::Form(QStringLiteral("ReportDesigner")) {
    set_window_kind(ui::WindowKind::Desktop);
    set_caption(QStringLiteral("Конструктор отчета"));
    lblFile = new QLabel(this);
    lblFile->setObjectName(QStringLiteral("lblFile"));
    grdObjects = new QTableWidget(0, col_count, this);
    grdObjects->setObjectName(QStringLiteral("grdObjects"));
    grdObjects->setHorizontalHeaderLabels({QStringLiteral("Объект"), QStringLiteral("Полоса"),
                                           QStringLiteral("Выражение"), QStringLiteral("Сверху"),
                                           QStringLiteral("Слева"), QStringLiteral("Ширина"), QStringLiteral("Высота"),
                                           QStringLiteral("Шрифт"), QStringLiteral("Размер"), QStringLiteral("Стиль")});
    // The expression column takes whatever width the other columns leave.
    grdObjects->horizontalHeader()->setSectionResizeMode(col_expr, QHeaderView::Stretch);
    grdObjects->setAccessibleName(QStringLiteral("Объекты отчета"));
    cmdSave = new QPushButton(QStringLiteral("Сохранить"), this);
    cmdSave->setObjectName(QStringLiteral("cmdSave"));
    cmdSaveAs = new QPushButton(QStringLiteral("Сохранить как..."), this);
    cmdSaveAs->setObjectName(QStringLiteral("cmdSaveAs"));
    cmdClose = new QPushButton(QStringLiteral("Закрыть"), this);
    cmdClose->setObjectName(QStringLiteral("cmdClose"));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdSave);
    buttons->addWidget(cmdSaveAs);
    buttons->addWidget(cmdClose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblFile);
    layout->addWidget(grdObjects);
    layout->addLayout(buttons);
    resize(900, 520);

    // cellChanged comes for changes made by the program as well as by the user; cell_edited tells
    // them apart by filling_.
    connect(grdObjects, &QTableWidget::cellChanged, this, [this](int row, int column) { cell_edited(row, column); });
    connect(cmdSave, &QPushButton::clicked, this, ui::guard([this] { cmdSave_click(); }));
    connect(cmdSaveAs, &QPushButton::clicked, this, ui::guard([this] { cmdSaveAs_click(); }));
    connect(cmdClose, &QPushButton::clicked, this, [this] { close(); });
}

DesignerWindow::~DesignerWindow() = default;

// Applies to every designer window, open ones too; passing an empty function brings the file
// dialog back.
void DesignerWindow::set_name_picker(NamePicker p) { picker() = std::move(p); }

// Without a text argument the window opens with no definition, and save then refuses to run. An
// error from load is not caught here.
bool DesignerWindow::Init(const std::vector<core::Value>& args) {
    if (!args.empty() && args[0].is_text()) load(args[0].as_string());
    return true;
}

// Reads everything into a local vector first and touches the members only after the cursor is
// closed, so a failed read leaves the definition shown before, with its edits, as it was.
void DesignerWindow::load(const QString& definition_path) {
    tables::Session& s = tables::current_session();
    // A fresh alias keeps this cursor apart from others in the session, and closing by it later
    // hits only this one.
    const QString alias = core::unique_name();
    tables::Cursor& c = s.use(definition_path, {.alias = alias, .area = 0, .read_only = true});
    std::vector<std::vector<Value>> records;
    try {
        const tables::FieldList& fields = frx_fields();
        std::vector<int> at(fields.size());
        // Columns are looked up once, before the loop over the records. A negative index marks a
        // field the table lacks; its place is filled with a null of the field's type, so each row
        // has a value for every entry of frx_fields().
        for (size_t i = 0; i < fields.size(); ++i) at[i] = c.field_index(fields[i].name);
        for (c.go_top(); !c.eof(); c.skip()) {
            std::vector<Value> r(fields.size());
            for (size_t i = 0; i < fields.size(); ++i) r[i] = at[i] >= 0 ? c.value(at[i]) : Value::null(fields[i].type);
            records.push_back(std::move(r));
        }
    } catch (...) {
        // The cursor belongs to the session, so it must be closed here too or it would stay open
        // after the error.
        s.close(alias);
        throw;
    }
    s.close(alias);
    path_ = definition_path;
    records_ = std::move(records);
    modified_ = false;
    lblFile->setText(QStringLiteral("Отчет: ") + QFileInfo(path_).fileName());
    fill();
}

// An unknown field or a record out of range gives an empty Value instead of an error.
Value DesignerWindow::value(int record, const QString& field) const {
    const int i = field_index(field);
    if (record < 0 || record >= int(records_.size()) || i < 0) return Value();
    return records_[size_t(record)][size_t(i)];
}

// Works in two passes: the first places the bands and finds each object's band, the second builds
// the grid rows from that. It discards the old rows_ and band_of_, so it must run after records_
// is replaced.
void DesignerWindow::fill() {
    static const int objtype = field_index(QStringLiteral("OBJTYPE")), objcode = field_index(QStringLiteral("OBJCODE")),
                     vpos = field_index(QStringLiteral("VPOS")), height = field_index(QStringLiteral("HEIGHT"));
    // Where each band's objects begin: bands stacked in record order with their bars.
    struct Band {
        double start;
        int code;
    };
    // Example: a first band of height 10000 starts at 0, so the second starts at 10000 + 2083.333
    // = 12083.333; if that is 5000 high, the third starts at 19166.666.
    std::vector<Band> bands;
    double top = 0;
    for (const auto& r : records_)
        if (int(r[size_t(objtype)].as_double()) == frx_band) {
            bands.push_back({top, int(r[size_t(objcode)].as_double())});
            top += r[size_t(height)].as_double() + band_bar;
        }
    // Indexed by record, not by list row; records that get no band, the header among them, keep -1
    // and show an empty band cell.
    band_of_.assign(records_.size(), -1);
    rows_.clear();
    for (size_t i = 0; i < records_.size(); ++i) {
        const auto& r = records_[i];
        const int type = int(r[size_t(objtype)].as_double());
        if (type == frx_header) continue;
        // Skipping the header shifts the numbering: with the header as record 0, list row 0 stands
        // for record 1. Code that starts from a grid row must go through rows_.
        rows_.push_back(int(i));
        if (type == frx_band) {
            band_of_[i] = int(r[size_t(objcode)].as_double());
            continue;
        }
        // Rules may sit a pixel above their band's start.
        const double y = r[size_t(vpos)].as_double() + one_pixel;
        // Starts grow from band to band, so the last match is the right one. With a second band at
        // 12083.333, an object at VPOS 12000 gives y = 12104.167 and belongs to it, while one at
        // 11900 gives 12004.167 and stays in the first. Anything below the last band counts as
        // part of that band.
        for (const Band& b : bands)
            if (b.start <= y) band_of_[i] = b.code;
    }

    // Each setItem below sends cellChanged; the flag makes cell_edited ignore it, or filling the
    // grid would mark the definition as modified.
    filling_ = true;
    grdObjects->setRowCount(int(rows_.size()));
    for (int row = 0; row < int(rows_.size()); ++row) {
        const int rec = rows_[size_t(row)];
        const auto& r = records_[size_t(rec)];
        const int type = int(r[size_t(objtype)].as_double());
        // The table takes ownership of the item and deletes the one it replaces, so nothing here
        // has to free them.
        auto item = [&](int column, const QString& text, bool editable) {
            auto* it = new QTableWidgetItem(text);
            if (!editable) it->setFlags(it->flags() & ~Qt::ItemIsEditable);
            grdObjects->setItem(row, column, it);
        };
        item(col_kind, object_kind(type, int(r[size_t(objcode)].as_double())), false);
        item(col_band, band_of_[size_t(rec)] < 0 ? QString() : band_name(band_of_[size_t(rec)]), false);
        // Only fields have an expression and a font to edit; for other objects these cells stay
        // empty and locked.
        const bool has_expr = type == frx_field;
        item(col_expr, has_expr ? value(rec, QStringLiteral("EXPR")).as_string() : QString(), has_expr);
        // A band's place follows from the heights of the bands above it, so its position and width
        // are locked and only its height can be changed.
        item(col_vpos, number_text(value(rec, QStringLiteral("VPOS")).as_double()), type != frx_band);
        item(col_hpos, number_text(value(rec, QStringLiteral("HPOS")).as_double()), type != frx_band);
        item(col_width, number_text(value(rec, QStringLiteral("WIDTH")).as_double()), type != frx_band);
        item(col_height, number_text(value(rec, QStringLiteral("HEIGHT")).as_double()), true);
        item(col_font, has_expr ? value(rec, QStringLiteral("FONTFACE")).as_string() : QString(), has_expr);
        item(col_fontsize, has_expr ? QString::number(value(rec, QStringLiteral("FONTSIZE")).as_int()) : QString(),
             has_expr);
        item(col_fontstyle, has_expr ? QString::number(value(rec, QStringLiteral("FONTSTYLE")).as_int()) : QString(),
             has_expr);
    }
    filling_ = false;
}

// Takes an edit from the grid into records_. Text columns are stored as typed or trimmed, numbers
// only when they fit; a refused number is put back to the stored value without a message.
void DesignerWindow::cell_edited(int row, int column) {
    if (filling_ || row < 0 || row >= int(rows_.size())) return;
    QTableWidgetItem* it = grdObjects->item(row, column);
    if (!it) return;
    const int rec = rows_[size_t(row)];
    auto& r = records_[size_t(rec)];
    // The object and band columns are derived, not stored, so they have no field and leave through
    // the default case.
    const char* field = nullptr;
    switch (column) {
        case col_expr: field = "EXPR"; break;
        case col_vpos: field = "VPOS"; break;
        case col_hpos: field = "HPOS"; break;
        case col_width: field = "WIDTH"; break;
        case col_height: field = "HEIGHT"; break;
        case col_font: field = "FONTFACE"; break;
        case col_fontsize: field = "FONTSIZE"; break;
        case col_fontstyle: field = "FONTSTYLE"; break;
        default: return;
    }
    const int i = field_index(QLatin1String(field));
    if (column == col_expr || column == col_font) {
        // A font name loses the blanks around it, while an expression is kept exactly as typed.
        r[size_t(i)] = Value::memo(column == col_font ? it->text().trimmed() : it->text());
        modified_ = true;
        return;
    }
    if (column == col_fontsize || column == col_fontstyle) {
        // Whole numbers that fit N(3,0): a size 1 to 999, style bits 0 to 255.
        bool ok = false;
        const int n = it->text().trimmed().toInt(&ok);
        const bool fits = ok && (column == col_fontsize ? n >= 1 && n <= 999 : n >= 0 && n <= 255);
        // setText below sends cellChanged again; without the flag this method would call itself.
        filling_ = true;
        if (fits) {
            r[size_t(i)] = Value::number(n, 3, 0);
            modified_ = true;
        }
        // The cell is rewritten from the record in both cases: " 12" becomes 12, and a refused
        // 1000 goes back to the old size.
        it->setText(QString::number(r[size_t(i)].as_int()));
        filling_ = false;
        return;
    }
    // Positions and sizes: numbers that fit N(9,3), else the old value stays.
    bool ok = false;
    // A decimal comma is accepted as well: "12,5" is read as 12.5. Text that is not a number
    // leaves ok false.
    const double d = QString(it->text()).replace(u',', u'.').trimmed().toDouble(&ok);
    filling_ = true;
    if (ok && d > -99999.9995 && d < 999999.9995) {
        r[size_t(i)] = Value::number(d, 9, 3);
        it->setText(number_text(d));
        modified_ = true;
    } else {
        it->setText(number_text(r[size_t(i)].as_double()));
    }
    filling_ = false;
}

namespace {

// The definition's table and its memo file.
QStringList table_files(const QString& frx) {
    // The memo is listed in both spellings because file names may be case-sensitive. save relies
    // on this order: 1 is the lower-case memo, 2 the upper-case one. completeBaseName drops only
    // the last extension, so "a.b.frx" pairs with "a.b.frt".
    const QFileInfo fi(frx);
    const QString base = fi.path() + u'/' + fi.completeBaseName();
    return {frx, base + QStringLiteral(".frt"), base + QStringLiteral(".FRT")};
}

// Names with no file are passed over, which covers the memo spelling not in use; the first file
// that cannot be removed ends the loop with an error.
void remove_files(const QStringList& files) {
    for (const QString& f : files)
        if (QFile::exists(f) && !QFile::remove(f))
            throw core::Error(core::err::file_in_use, QStringLiteral("Файл %1 не удаляется").arg(f));
}

}  // namespace

// Expects no table of that name in use; save_as clears the target first and save gives a temporary
// name.
void DesignerWindow::write_table(const QString& target) const {
    tables::Session& s = tables::current_session();
    const QString alias = core::unique_name();
    tables::Cursor& c = s.create_table(target, frx_fields(), {.alias = alias, .area = 0});
    try {
        tables::Cursor::Appender out(c);
        // Rows go out unchanged because records_ and the new table share the field order of
        // frx_fields().
        for (const auto& r : records_) out.add(r);
        // Flushed inside the try, so an error in this last write also closes and removes the
        // unfinished table.
        out.flush();
    } catch (...) {
        s.close(alias);
        // Results of the removals are ignored so that the error that caused them is the one
        // reported.
        for (const QString& f : table_files(target)) QFile::remove(f);
        throw;
    }
    s.close(alias);
}

void DesignerWindow::save_as(const QString& path) {
    QString target = path;
    // "report" becomes "report.frx", but "a.b" already has an extension and stays as it is.
    if (QFileInfo(target).suffix().isEmpty()) target += QStringLiteral(".frx");
    // Compared as absolute paths, since a relative name can mean the same file; the target's files
    // are removed next, and the opened definition must not be among them.
    if (QFileInfo(target).absoluteFilePath() == QFileInfo(path_).absoluteFilePath())
        throw core::Error(core::err::file_in_use,
                          QStringLiteral("Отчет %1 открыт в конструкторе: выберите другое имя").arg(target));
    remove_files(table_files(target));
    write_table(target);
    // path_ is not changed: the window stays on the definition it opened, and closing no longer
    // asks about the edits just written.
    modified_ = false;
}

void DesignerWindow::save() {
    if (path_.isEmpty()) throw core::Error(core::err::file_not_found, QStringLiteral("Отчет не открыт"));
    // The new table beside the definition, so that the rename stays on one file system.
    const QString temp = core::temporary_sibling(path_, QStringLiteral(".frx"));
    const QStringList made = table_files(temp);
    // Stands before the try because write_table removes its own files when it fails.
    write_table(temp);
    try {
        const QStringList old = table_files(path_);
        remove_files(old);
        // The memo may have been created under either spelling; the one found keeps its spelling
        // when renamed, and a table without a memo is not an error.
        const QString memo = QFile::exists(made[1]) ? made[1] : made[2];
        if (!QFile::rename(temp, path_) ||
            (QFile::exists(memo) &&
             !QFile::rename(memo, old[QFileInfo(memo).suffix() == QLatin1String("frt") ? 1 : 2])))
            throw core::Error(core::err::file_in_use, QStringLiteral("Отчет %1 не записывается").arg(path_));
    } catch (...) {
        for (const QString& f : made) QFile::remove(f);
        throw;
    }
    modified_ = false;
}

namespace {

// Runs a save; its error is shown in a stop box and answers false.
bool saved_or_told(const std::function<void()>& save) {
    // Only core::Error is turned into a message; other exceptions pass on to the caller.
    try {
        save();
    } catch (const core::Error& e) {
        ui::prompts().box(e.message(), QStringLiteral("Ошибка"), ui::Icon::Stop);
        return false;
    }
    return true;
}

}  // namespace

bool DesignerWindow::cmdSave_click() {
    return saved_or_told([this] { save(); });
}

bool DesignerWindow::cmdSaveAs_click() {
    const QString start = QFileInfo(path_).completeBaseName() + QStringLiteral(".frx");
    const QString chosen = picker() ? picker()(this, start) : default_pick(this, start);
    // An empty or blank name means the user gave up, so false is returned with no message.
    if (chosen.trimmed().isEmpty()) return false;
    return saved_or_told([&] { save_as(chosen.trimmed()); });
}

bool DesignerWindow::QueryUnload() {
    if (!modified_) return true;
    const ui::Answer a =
        ui::prompts().box(QStringLiteral("Изменения отчета не сохранены. Сохранить их в отчете?"),
                          QStringLiteral("Конструктор отчета"), ui::Icon::Question, ui::Buttons::YesNoCancel);
    if (a == ui::Answer::Cancel) return false;
    // Yes hands on the result of the save: after a failed one the answer is false, the same as for
    // Cancel. No falls through to true and the edits are dropped.
    if (a == ui::Answer::Yes) return cmdSave_click();
    return true;
}

}  // namespace report
