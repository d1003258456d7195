// The column layout store: a grid keeps its columns' order, widths,
// visibility, captions and fonts, and its header and row heights and grid
// line colour, in the shared table Grdstyle, one row per column under the
// grid's layout key, and finds them again when a grid of the same window is
// made while the table is open in session 1.
//
// The key is cut to the 50 characters of Name both when rows are written and
// when they are looked for, so a long key finds its rows again instead of
// adding new ones at every creation. The rows of one key are replaced under
// a lock on the key, so two windows storing the same layout at once do not
// mix their rows.

#include "core/error.h"
#include "core/paths.h"
#include "grid/scolumn.h"
#include "grid/smart_grid.h"
#include "suite/grid_style.h"
#include "tables/cursor.h"
#include "tables/dbf_file.h"
#include "tables/session.h"
#include "ui/form.h"
#include "ui/prompts.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QFontDatabase>
#include <QTimer>
#include <algorithm>
#include <map>

namespace grid {

namespace {

constexpr int key_width = 50;
const QString store_alias = QStringLiteral("Grdstyle");

tables::FieldList store_fields() { return suite::grdstyle_fields(); }

QString cut_key(const QString& key) { return key.trimmed().toUpper().left(key_width); }

QColor color_of_number(qint64 n) { return QColor(int(n & 0xFF), int((n >> 8) & 0xFF), int((n >> 16) & 0xFF)); }

// The rows of a key under its lock.
class KeyLock {
public:
    KeyLock(tables::Cursor& c, const QString& key) : f_(c.file()), key_(key) { f_.lock_name(key_); }
    ~KeyLock() { f_.unlock_name(key_); }
    KeyLock(const KeyLock&) = delete;
    KeyLock& operator=(const KeyLock&) = delete;

private:
    tables::DbfFile& f_;
    QString key_;
};

// Record numbers of the key's rows in table order, by Ind.
std::vector<qint64> rows_of(tables::Cursor& c, const QString& key) {
    std::vector<qint64> out;
    const int name = c.field_or_throw(QStringLiteral("Name"));
    c.go_top();
    while (!c.eof()) {
        if (!c.deleted() && cut_key(c.field_value(name).as_string()) == key) out.push_back(c.recno());
        c.skip();
    }
    return out;
}

qint64 row_of_index(tables::Cursor& c, const std::vector<qint64>& rows, int index) {
    for (qint64 r : rows) {
        c.go(r);
        const core::Value v = c.value(QStringLiteral("Ind"));
        if (!v.is_null() && v.as_int() == index) return r;
    }
    return 0;
}

int int_or(const core::Value& v, int fallback) { return v.is_null() ? fallback : int(v.as_int()); }

}  // namespace

QString smart_grid::getkeygrid() const {
    grid_host_form* h = host();
    QString key = h ? h->FormIdentificator().trimmed() : QString();
    if (key.isEmpty()) {
        const QWidget* w = h && h->host_window() ? static_cast<const QWidget*>(h->host_window()) : parentWidget();
        key = w ? w->objectName().trimmed() : QString();
    }
    key = key.toUpper() + QLatin1Char('_') + objectName().trimmed().toUpper();
    const QString tag = property("Tag").toString().trimmed();
    if (!tag.isEmpty()) key += QLatin1Char('_') + tag.toUpper();
    return key;
}

QString smart_grid::table_identity(const QString& design, const tables::Cursor* c) {
    if (!c || !c->table() || c->table()->temporary) return {};
    const QString path = QFileInfo(c->dbf_path()).absoluteFilePath();
    if (path.isEmpty()) return {};
    const QString name = design.toUpper();
    const QString stamp =
        QString::fromLatin1(QCryptographicHash::hash(path.toLower().toUtf8(), QCryptographicHash::Md5).toHex().left(6))
            .toUpper();
    // "_GRDLISTDOCUM" and the two joining "_" take the rest of the 50.
    const int room = std::max(0, key_width - 13 - int(name.size()) - 2 - int(stamp.size()));
    return name + u'_' + QFileInfo(path).completeBaseName().toUpper().left(room) + u'_' + stamp;
}

int smart_grid::field_list_version(const tables::Cursor& c) {
    QByteArray shape;
    for (int i = 0; i < c.field_count(); ++i)
        shape += c.field_name(i).toUpper().toLatin1() + char(c.field_type(i)) + QByteArray::number(c.field_width(i));
    return int(qChecksum(shape));
}

void smart_grid::renameheadercaption(SColumn*, const QString&) {}

namespace {

// Writes one row per column of the grid; every column marked shown.
void write_fresh_rows(smart_grid& g, tables::Cursor& c, const QString& key) {
    KeyLock lock(c, key);
    for (qint64 r : rows_of(c, key)) {
        c.go(r);
        c.delete_record();
    }
    for (int i = 1; i <= g.ColumnCount(); ++i) {
        SColumn* col = g.Columns(i);
        QHash<QString, core::Value> row;
        row.insert(QStringLiteral("Name"), core::Value::text(key));
        row.insert(QStringLiteral("Col_Width"), core::Value::integer(col->Width()));
        row.insert(QStringLiteral("Ind"), core::Value::integer(i));
        row.insert(QStringLiteral("ColOrder"), core::Value::integer(col->ColumnOrder()));
        row.insert(QStringLiteral("Hide_Colum"), core::Value::integer(0));
        row.insert(QStringLiteral("Version"), core::Value::integer(g.Version));
        row.insert(QStringLiteral("HeaderHeig"), core::Value::integer(g.HeaderHeight()));
        row.insert(QStringLiteral("RowHeight"), core::Value::integer(g.RowHeight()));
        row.insert(QStringLiteral("ColumnCapt"), core::Value::text(col->SHeader1->Caption()));
        row.insert(QStringLiteral("ColumnOldC"), core::Value::text(col->SHeader1->Caption()));
        row.insert(QStringLiteral("FontName"), core::Value::text(col->FontName));
        row.insert(QStringLiteral("FontSize"), core::Value::integer(col->FontSize));
        row.insert(QStringLiteral("FontItalic"), core::Value::logical(col->FontItalic));
        row.insert(QStringLiteral("FontBold"), core::Value::logical(col->FontBold));
        row.insert(QStringLiteral("IsResize"), core::Value::logical(col->IsResize));
        row.insert(QStringLiteral("LineColor"), core::Value::integer(rgb_number(g.GridLineColor())));
        c.append(row);
    }
}

// Applies the stored rows to the columns that have one; the display
// positions last, in the order of their targets, so that each lands where
// its row says.
void apply_rows(smart_grid& g, tables::Cursor& c, const std::vector<qint64>& rows) {
    std::map<int, SColumn*> orders;
    for (int i = 1; i <= g.ColumnCount(); ++i) {
        SColumn* col = g.Columns(i);
        const qint64 r = row_of_index(c, rows, i);
        if (r == 0) continue;
        c.go(r);
        auto v = [&](const char* name) { return c.value(QLatin1String(name)); };
        const int order = int_or(v("ColOrder"), 0);
        if (order >= 1 && order <= g.ColumnCount()) orders[order] = col;
        g.set_HeaderHeight(int_or(v("HeaderHeig"), 17));
        g.set_RowHeight(int_or(v("RowHeight"), 17));
        g.set_GridLineColor(color_of_number(int_or(v("LineColor"), 0)));
        if (col->FontChangeAllow) {
            const core::Value fn = v("FontName");
            if (!fn.is_null() && !fn.as_string().trimmed().isEmpty()) col->FontName = fn.as_string().trimmed();
            const core::Value fs = v("FontSize");
            if (!fs.is_null() && fs.as_int() > 0) col->FontSize = int(fs.as_int());
            col->FontItalic = v("FontItalic").as_bool();
            col->FontBold = v("FontBold").as_bool();
        }
        if (const core::Value w = v("Col_Width"); !w.is_null()) col->set_Width(int(w.as_int()));
        if (col->ColumnSaveVisible) {
            const core::Value hide = v("Hide_Colum");
            col->set_Visible(!hide.is_null() && hide.as_int() == 0);
        }
        col->IsResize = v("IsResize").as_bool();
        const core::Value cap = v("ColumnCapt");
        const QString caption = cap.is_null() ? col->SHeader1->Caption() : cap.as_string().trimmed();
        col->SHeader1->set_Caption(caption);
        col->Caption_Original_Assign(caption);
    }
    for (const auto& [order, col] : orders) col->set_ColumnOrder(order);
    g.sync_columns();
}

// The store's file under the program folder.
QString store_path() { return core::resolve_path(QStringLiteral("DATA\\Grdstyle")); }

// The alias Grdstyle of a session, opened (or made) when needed; opened
// tells whether it must be closed at the end.
tables::Cursor* open_store(tables::Session& s, bool& opened) {
    opened = false;
    if (tables::Cursor* c = s.cursor(store_alias)) return c;
    // The store the program opened at its start, under the program folder,
    // is the one the grids find their layouts in at creation.
    try {
        if (tables::Cursor* c = tables::session(1).cursor(store_alias)) return c;
    } catch (const core::Error&) {}
    QString path = store_path();
    if (!path.endsWith(QStringLiteral(".dbf"), Qt::CaseInsensitive)) path += QStringLiteral(".dbf");
    tables::UseOptions o;
    o.alias = store_alias;
    o.area = 0;
    tables::Cursor* c = nullptr;
    if (QFileInfo::exists(path))
        c = &s.use(path, o);
    else
        c = &s.create_table(path, store_fields(), o);
    opened = true;
    return c;
}

}  // namespace

void smart_grid::apply_stored_layout() {
    tables::Session* s1 = nullptr;
    try {
        s1 = &tables::session(1);
    } catch (const core::Error&) {
        return;
    }
    tables::Cursor* c = s1->cursor(store_alias);
    if (!c || columns_.empty()) return;
    const int selected = s1->selected_area();
    const QString key = cut_key(getkeygrid());
    // What applying the layout moves is no change of the user's.
    layout_kept_ = false;
    try {
        const std::vector<qint64> rows = rows_of(*c, key);
        bool fresh = rows.empty();
        if (!fresh) {
            c->go(rows.front());
            fresh = int_or(c->value(QStringLiteral("Version")), 0) != Version;
        }
        if (fresh) {
            if (IsNeedSaveSize) write_fresh_rows(*this, *c, key);
        } else if (IsNeedSaveSize) {
            apply_rows(*this, *c, rows);
        }
    } catch (const core::Error&) {
        // A layout that cannot be applied is replaced by the grid's own.
        try {
            write_fresh_rows(*this, *c, key);
        } catch (const core::Error&) {}
    }
    if (s1->used(selected)) s1->select(selected);
    layout_kept_ = IsNeedSaveSize;
    layout_dirty_ = false;
    layout_key_ = key;
    if (layout_timer_) layout_timer_->stop();
}

void smart_grid::save() { save_layout(cut_key(getkeygrid())); }

void smart_grid::layout_changed() {
    if (!layout_kept_) return;
    layout_dirty_ = true;
    if (!layout_timer_) {
        layout_timer_ = new QTimer(this);
        layout_timer_->setSingleShot(true);
        layout_timer_->setInterval(400);
        connect(layout_timer_, &QTimer::timeout, this, &smart_grid::store_layout_now);
    }
    layout_timer_->start();
}

void smart_grid::store_layout_now() {
    if (layout_timer_) layout_timer_->stop();
    if (!layout_kept_ || !layout_dirty_ || columns_.empty()) return;
    layout_dirty_ = false;
    try {
        // Only into the store the grid found its layout in: once the program
        // has closed it, no other file is made or written in its place.
        if (!tables::session(1).used(store_alias)) return;
        save_layout(layout_key_);
    } catch (const core::Error&) {
        // A layout that cannot be stored costs the user nothing else.
    }
}

void smart_grid::save_layout(const QString& key) {
    tables::Session& s = tables::session(page_session());
    const int selected = s.selected_area();
    bool opened = false;
    setUpdatesEnabled(false);
    core::step(QStringLiteral("save"), 1, QStringLiteral("USE DATA\\Grdstyle"), [&] {
        tables::Cursor* c = open_store(s, opened);
        KeyLock lock(*c, key);
        const std::vector<qint64> rows = rows_of(*c, key);
        for (int i = 1; i <= ColumnCount(); ++i) {
            SColumn* col = Columns(i);
            QHash<QString, core::Value> row;
            row.insert(QStringLiteral("Col_Width"), core::Value::integer(col->Width()));
            row.insert(QStringLiteral("ColOrder"), core::Value::integer(col->ColumnOrder()));
            row.insert(QStringLiteral("Hide_Colum"), core::Value::integer(col->Visible() ? 0 : 1));
            row.insert(QStringLiteral("ColumnCapt"), core::Value::text(col->Caption_Original()));
            row.insert(QStringLiteral("ColumnOldC"), core::Value::text(col->Caption_Original()));
            row.insert(QStringLiteral("FontName"), core::Value::text(col->FontName));
            row.insert(QStringLiteral("FontSize"), core::Value::integer(col->FontSize));
            row.insert(QStringLiteral("FontItalic"), core::Value::logical(col->FontItalic));
            row.insert(QStringLiteral("FontBold"), core::Value::logical(col->FontBold));
            row.insert(QStringLiteral("IsResize"), core::Value::logical(col->IsResize));
            row.insert(QStringLiteral("LineColor"), core::Value::integer(rgb_number(GridLineColor())));
            if (const qint64 r = row_of_index(*c, rows, i)) {
                // Rows that exist keep their key, index and version.
                row.insert(QStringLiteral("HeaderHeig"), core::Value::integer(std::max(HeaderHeight(), 19)));
                row.insert(QStringLiteral("RowHeight"), core::Value::integer(std::max(RowHeight(), 15)));
                c->go(r);
                for (auto it = row.cbegin(); it != row.cend(); ++it) c->replace(it.key(), it.value());
            } else {
                row.insert(QStringLiteral("Name"), core::Value::text(key));
                row.insert(QStringLiteral("Ind"), core::Value::integer(i));
                row.insert(QStringLiteral("Version"), core::Value::integer(Version));
                row.insert(QStringLiteral("HeaderHeig"), core::Value::integer(HeaderHeight()));
                row.insert(QStringLiteral("RowHeight"), core::Value::integer(RowHeight()));
                c->append(row);
            }
        }
    });
    if (opened && s.used(store_alias)) s.close(store_alias);
    if (s.used(selected)) s.select(selected);
    setUpdatesEnabled(true);
}

void smart_grid::load() {
    tables::Session& s = tables::session(page_session());
    const int selected = s.selected_area();
    bool opened = false;
    setUpdatesEnabled(false);
    core::step(QStringLiteral("load"), 1, QStringLiteral("USE DATA\\Grdstyle"), [&] {
        tables::Cursor* c = open_store(s, opened);
        const QString key = cut_key(getkeygrid());
        std::vector<qint64> rows = rows_of(*c, key);
        if (!rows.empty()) {
            c->go(rows.front());
            if (int_or(c->value(QStringLiteral("Version")), 0) != Version) {
                KeyLock lock(*c, key);
                for (qint64 r : rows) {
                    c->go(r);
                    c->delete_record();
                }
                rows.clear();
            }
        }
        apply_rows(*this, *c, rows);
    });
    if (opened && s.used(store_alias)) s.close(store_alias);
    if (s.used(selected)) s.select(selected);
    setUpdatesEnabled(true);
}

void smart_grid::setdefault() {
    if (ui::prompts().box(QStringLiteral("Установить названия колонок и их расположение по умолчанию?"),
                          QStringLiteral("Установка свойств таблицы"), ui::Icon::Question,
                          ui::Buttons::YesNo) != ui::Answer::Yes)
        return;
    const QStringList fonts = QFontDatabase::families();
    clearaggregate();
    clearfiltr();
    clearorder();
    set_HeaderHeight(Default_HeaderHeight);
    set_RowHeight(Default_RowHeight);
    set_GridLineColor(color_of_number(Default_GridLineColor));
    std::map<int, SColumn*> orders;
    for (SColumn* col : columns_) {
        const QString text = col->Default_Font.isEmpty() ? col->FontName : col->Default_Font;
        const QString name = text.section(QLatin1Char(','), 0, 0).trimmed();
        if (fonts.contains(name, Qt::CaseInsensitive)) {
            const QString rest = text.section(QLatin1Char(','), 2);
            col->FontName = name;
            col->FontSize = std::max(8, text.section(QLatin1Char(','), 1, 1).trimmed().toInt());
            col->FontBold = rest.contains(QLatin1Char('B'), Qt::CaseInsensitive);
            col->FontItalic = rest.contains(QLatin1Char('I'), Qt::CaseInsensitive);
        } else {
            col->FontName = QStringLiteral("Arial");
            col->FontSize = 8;
            col->FontBold = col->FontItalic = false;
        }
        col->set_Width(col->Default_Width);
        if (col->ColumnSaveVisible) col->set_Visible(col->Default_Visible);
        col->IsResize = col->Default_IsResize;
        col->SHeader1->set_Caption(col->Default_Caption());
        if (col->Default_Order > 0) orders[col->Default_Order] = col;
        col->Caption_Original_Assign(col->Default_Caption());
    }
    for (const auto& [order, col] : orders) col->set_ColumnOrder(order);
    sync_columns();
}

void smart_grid::saveheader() {
    for (SColumn* col : columns_) {
        const QString caption = col->SHeader1->Caption();
        col->Caption_Original_Assign(caption);
        col->Default_Caption_Assign(caption);
        col->Default_Width = col->Width();
        col->Default_Visible = col->Visible();
    }
    if (Count_Column_Index > 0) clearorder();
}

}  // namespace grid
