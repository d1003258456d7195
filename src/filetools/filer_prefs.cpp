/*
 * Keeps the file manager's folder list and window place in one record of the resource table and
 * reads them back. Saving packs the values into named variables as code page 1251 text and stores
 * that text with its checksum; reading compares the checksum before it parses anything. Both open
 * the table as a further use of their own, and a scope guard closes it and selects the earlier
 * work area again on every way out. The folder list is put in order before a save and cleared of
 * empty entries after a read.
 */
#include "filetools/filer_prefs.h"

#include "core/clock.h"
#include "core/codepage.h"
#include "core/saved_vars.h"
#include "core/scope_exit.h"
#include "core/unique_name.h"
#include "tables/resource_table.h"
#include "tables/session.h"

#include <QFileInfo>

namespace filetools {

namespace {

// find_record compares these with upper-cased field values, so both must stay in upper case to
// match.
const QString k_type = QStringLiteral("PREFW");
const QString k_id = QStringLiteral("FILERPREFS");
// The five saved variables share the prefix "filer_".
const QString v_folders = QStringLiteral("filer_folders");
const QString v_top = QStringLiteral("filer_top");
const QString v_left = QStringLiteral("filer_left");
const QString v_width = QStringLiteral("filer_width");
const QString v_height = QStringLiteral("filer_height");

// openresfile: the resource table open (shared, a further use, a free work
// area) and selected; nullptr with the selected area back when it is not.
tables::Cursor* open_resource(tables::Session& s) {
    const QString path = tables::resource_table_path();
    if (!QFileInfo::exists(path)) return nullptr;
    const int before = s.selected_area();
    try {
        tables::UseOptions o;
        // A fresh alias keeps this use from clashing with one the session already has open.
        o.alias = core::unique_name();
        o.again = true;
        o.area = 0;
        // A write-protected table can still be opened for reading; save_filer_prefs turns it down
        // separately.
        o.read_only = !QFileInfo(path).isWritable();
        tables::Cursor& c = s.use(path, o);
        s.select(c.area());
        return &c;
    } catch (const std::exception&) {
        s.select(before);
        return nullptr;
    }
}

// The preferences record: the first one not deleted of that type and id.
bool find_record(tables::Cursor& c) {
    // On success the cursor stays on the matching record, which the callers then read or replace.
    // The loop tests found before the next go, so it does not move past the match. A table without
    // one of the two columns throws.
    bool found = false;
    const int type = c.field_or_throw(QStringLiteral("type"));
    const int id = c.field_or_throw(QStringLiteral("id"));
    for (qint64 r = 1; r <= c.reccount() && !found; ++r) {
        c.go(r);
        if (c.deleted()) continue;
        found = c.value(type).as_string().trimmed().toUpper() == k_type &&
                c.value(id).as_string().trimmed().toUpper() == k_id;
    }
    return found;
}

// The sum is taken over the 1251 bytes, not the UTF-16 text. Saving and reading both go through
// here, so their sums agree for the same data.
quint16 check_of(const QString& data) { return tables::checksum16(core::to_cp1251(data)); }

}  // namespace

// The shown folder comes first and its duplicates are dropped, comparing trimmed text with case
// respected. Shown "C:\b" with items "C:\a" and "C:\b" gives "C:\b", "C:\a". When nothing is
// shown, the first entry is empty and all items follow.
QStringList saved_folder_list(const QString& shown, const QStringList& items) {
    const QString first = shown.trimmed();
    QStringList out{first};
    for (const QString& i : items)
        if (first.isEmpty() || i.trimmed() != first) out << i;
    return out;
}

// Drops the empty first entry that saved_folder_list writes when no folder was shown.
QStringList restored_folder_items(const QStringList& folders) {
    QStringList out;
    for (const QString& f : folders)
        if (!f.isEmpty()) out << f;
    return out;
}

std::optional<FilerPrefs> read_filer_prefs(int session) {
    tables::Session& s = tables::session(session);
    const int before = s.selected_area();
    tables::Cursor* c = open_resource(s);
    if (!c) return std::nullopt;
    const int area = c->area();
    // Set up right after opening, so each return below, and an exception too, closes the table
    // before the earlier area is selected.
    core::ScopeExit close([&] {
        s.close(area);
        s.select(before);
    });
    if (!find_record(*c)) return std::nullopt;
    const QString data = c->value(QStringLiteral("data")).as_string();
    if (data.isEmpty()) return std::nullopt;
    // Text changed without its checksum is rejected here, before the parser sees it.
    if (c->value(QStringLiteral("ckval")).as_int() != check_of(data)) return std::nullopt;
    core::SavedVars vars;
    try {
        vars = core::parse_saved_vars(core::to_cp1251(data), QStringLiteral("FILERPREFS"));
    } catch (const core::Error&) {
        return std::nullopt;
    }
    FilerPrefs p;
    // Stays false when the folder array is absent, empty or starts with something other than text;
    // the whole record is then refused, place included.
    bool first_is_text = false;
    double top = 0, left = 0, width = 0, height = 0;
    // Variables are matched by name, so their order does not matter and unknown ones are skipped.
    // A missing number leaves its 0.
    for (const auto& [name, v] : vars) {
        if (name.compare(v_folders, Qt::CaseInsensitive) == 0) {
            if (auto a = v.as_array(); a && a->size() > 0) {
                first_is_text = a->at(1).is_text();
                // The array counts from 1, unlike the QStringList it fills.
                for (int i = 1; i <= a->size(); ++i) p.folders << a->at(i).as_string();
            }
        } else if (name.compare(v_top, Qt::CaseInsensitive) == 0) {
            top = v.as_double();
        } else if (name.compare(v_left, Qt::CaseInsensitive) == 0) {
            left = v.as_double();
        } else if (name.compare(v_width, Qt::CaseInsensitive) == 0) {
            width = v.as_double();
        } else if (name.compare(v_height, Qt::CaseInsensitive) == 0) {
            height = v.as_double();
        }
    }
    if (!first_is_text) return std::nullopt;
    // QRect takes left before top, and the casts cut fractions: 120.7 becomes 120.
    p.place = QRect(static_cast<int>(left), static_cast<int>(top), static_cast<int>(width), static_cast<int>(height));
    return p;
}

bool save_filer_prefs(int session, const FilerPrefs& prefs) {
    const QString path = tables::resource_table_path();
    if (!QFileInfo::exists(path)) return false;
    if (!QFileInfo(path).isWritable()) return false;
    tables::Session& s = tables::session(session);
    const int before = s.selected_area();
    tables::Cursor* c = open_resource(s);
    if (!c) return false;
    const int area = c->area();
    core::ScopeExit close([&] {
        s.close(area);
        s.select(before);
    });
    // The table may have been opened read-only, so the open cursor is asked as well as the file.
    if (!c->file().writable()) return false;

    auto list = std::make_shared<core::ValueArray>(static_cast<int>(prefs.folders.size()), 0);
    // List index 0 goes to array element 1, matching the loop in read_filer_prefs.
    for (int i = 0; i < prefs.folders.size(); ++i) list->at(i + 1) = core::Value::text(prefs.folders[i]);
    const core::SavedVars vars{
        {v_folders, core::Value::array(list)},
        {v_top, core::Value::number(prefs.place.top())},
        {v_left, core::Value::number(prefs.place.left())},
        {v_width, core::Value::number(prefs.place.width())},
        {v_height, core::Value::number(prefs.place.height())},
    };
    const QString data = core::from_cp1251(core::format_saved_vars(vars));

    // A new record needs its type and id filled in, or the next find_record would not see it.
    if (!find_record(*c)) {
        c->append_blank();
        c->replace(QStringLiteral("data"), core::Value::memo(data));
        c->replace(QStringLiteral("type"), core::Value::text(k_type));
        c->replace(QStringLiteral("id"), core::Value::text(k_id));
        c->replace(QStringLiteral("ckval"), core::Value::number(check_of(data), 6, 0));
        c->replace(QStringLiteral("updated"), core::Value::date(core::today()));
        c->replace(QStringLiteral("readonly"), core::Value::logical(false));
        return true;
    }
    // A record marked readonly keeps its old preferences, and the caller gets false.
    if (c->value(QStringLiteral("readonly")).as_bool()) return false;
    c->replace(QStringLiteral("data"), core::Value::memo(data));
    // Must be replaced together with data, since a stale sum makes read_filer_prefs discard the
    // record.
    c->replace(QStringLiteral("ckval"), core::Value::number(check_of(data), 6, 0));
    return true;
}

}  // namespace filetools
