#pragma once
// The report rows of the IFRS window's pages 4 to 6 ("Отчеты",
// "Трансформация", "Аудит (МСА)"). A report row is a title box followed by
// buttons of five kinds: custom report, reference, audit-file view, file
// edit and model report (the trial-balance row adds the procedure listing).
// A kind looks and acts alike on every row; the row decides which box turns
// bold, which text its reference shows under which title, and which model
// template its model report writes. Each page also has a heading label and a
// general reference button with a fixed title.

#include "ui/forms.h"

#include <QString>
#include <QStringList>
#include <QStringView>
#include <vector>

class QLineEdit;
class QPushButton;

namespace ifrs {

class sql2;

// Where a reference button puts the title in its call of the viewer.
enum class title_place {
    none,  // (text)
    second,  // (text, title)
    third  // (text, nothing, title)
};

// What a row's model-report button runs.
enum class model_action {
    template_file,  // the row's model template written out, imported and shown
    transformation  // the trial-balance transformation
};

struct report_row {
    int page;  // 4, 5 or 6
    QStringView box;  // the title box
    QStringView title;  // its initial text
    QStringView custom, reference, audit, edit, model;  // the buttons' design names
    QStringView reference_caption;
    QStringView reference_tip;
    QStringView reference_text;  // the text's name; "" when the window's class gives the button no action
    title_place place = title_place::second;
    QStringView model_text;  // the model template's name (model_action::template_file)
    model_action action = model_action::template_file;
    QStringView listing = {};  // the procedure listing button (trial-balance row only)
    QStringView listing_text = {};
    // The file edit first makes the browse window's data session the IFRS
    // window's (the statement rows 1 to 6 of page 4); elsewhere it keeps the
    // window's own.
    bool edit_in_browse_session = false;
};

// The heading label and the general reference button of a page.
struct page_heading {
    int page;
    QStringView label, label_text;
    QStringView button;
    QStringView text;  // the reference text's name
    QStringView title;  // the fixed title passed with it
};

const std::vector<report_row>& report_rows();
const std::vector<page_heading>& page_headings();

// The fixed tooltips of the kinds of button.
inline constexpr QStringView custom_tip = u"Произвольный отчет";
inline constexpr QStringView audit_tip = u"Просмотр аудиторского файла";
inline constexpr QStringView edit_tip = u"Редактировать файл";
inline constexpr QStringView model_tip = u"Запуск отчета автоматически";
inline constexpr QStringView general_tip = u"Общая справка по разделу";
inline constexpr QStringView listing_tip = u"Листинг процедур";

// Opens the reference-text viewer on text `text_name` with `title` placed as
// `place` says, kept above the IFRS window (which stays above the browse windows).
void open_reference(const QString& text_name, const QString& title, title_place place);

// Opens a window above the IFRS window (which stays above the browse windows
// and would hide it), linked to `link` when one is given.
ui::Form* open_above(const QString& design, const ui::Args& args, const QString& link = {});

// Fills pages 4 to 6 of a new window (its constructor calls it).
void build_report_pages(sql2& w);
// The cash-flow classification window's action for the two "IAS (7)" buttons
// of rows 1 and 2: the IAS 7 text under the row's title.
void give_cash_flow_references(sql2& w);

// A control of pages 4 to 6 by design name; null when missing.
QLineEdit* report_box(const sql2& w, int page, QStringView name);
QPushButton* report_button(const sql2& w, int page, QStringView name);
// Presses a button of page 4, 5 or 6.
void click_report_button(sql2& w, int page, QStringView name);

// The actions, one for all rows. `box` is the row's title box.
void custom_report(sql2& w, QLineEdit* box);
void model_report(sql2& w, QLineEdit* box, const QString& template_name);
void audit_file_view(sql2& w);
void file_edit(sql2& w, bool in_browse_session);

// The open dialog of the report rows (file_dialog.h): title "Файл", prompt
// "Файл", confirm "Выбор", in the default folder, offering the types given
// ("txt;prg"). The chosen full name, or "" when cancelled.
QString choose_report_file(const QString& types);

// The extensions the file edit opens in the text editor (compared in capitals).
bool editable_extension(const QString& path);

// The name for a new audit-file viewer: the first of tkname1 to tkname26 that
// holds no window. With all 26 taken the user is asked whether the viewer of
// tkname26 gives way; "" when not.
QString audit_viewer_name();

inline constexpr QStringView all_viewers_open =
    u"Открыты все 26 окон аудиторского файла.\rЗакрыть последнее из них и открыть на его месте новое?";
inline constexpr QStringView closed_browse_window = u"Окно таблицы, на которой открыто окно МСФО, закрыто.";

}  // namespace ifrs
