#pragma once
// The IAS 7 line items of the cash-flow classification pages (direct method):
// 20 operating, 23 investing, 16 financing. Captions and texts are stored in
// the auditors' journals as classification values, so they are kept here
// letter for letter, typos and Cyrillic letters among Latin ones included.

#include <QString>
#include <QStringView>
#include <span>

namespace ifrs {

// Page numbers of the activity pages.
enum class activity { operating = 1, investing = 2, financing = 3 };

enum class item_group { receipts, payments, other_inflows, other_outflows };

struct line_item {
    int page;  // 1 operating, 2 investing, 3 financing
    int row;  // the row on its page, from 1, in the page's order
    QStringView box;  // "Edit7": the read-only box holding the text
    QStringView paragraph;  // "Command25": the paragraph button (odd number)
    QStringView execute;  // "Command26": the "Выполнить" button (the next number)
    QStringView class_caption;  // the paragraph button's caption in the workbench class
    QStringView caption;  // its caption in the cash-flow window: the one written to journals
    QStringView text;
    item_group group;
    bool execute_tip;  // whether the execute button carries execute_tool_tip
    QStringView reference;  // the name of the reference text of the paragraph button
    int length;  // the classification value's length; -1 where none is given
};

// All 59, page by page, each page in row order.
std::span<const line_item> line_items();
std::span<const line_item> page_items(int page);
// The item of a page whose paragraph or execute button or box is `control`; null when none.
const line_item* find_line_item(int page, QStringView control);

// The value an execute button writes: the caption trimmed, "#", the text trimmed.
QString classification_value(const QString& caption, const QString& text);
// The value of an item with the cash-flow window's caption.
QString classification_value(const line_item& item);

// An activity page of the workbench window.
struct activity_page {
    int page;
    QStringView caption;  // the tab's caption
    QStringView tab_tip;  // the tab's tool tip; empty when none
    QStringView label2;  // the group label before row 1
    QStringView label1;  // the group label before row 7
    QStringView help_button;  // the general help button, the page's last control
    QStringView help_tip;  // its tool tip; empty when none
    QStringView overview;  // the name of the overview text it shows
};

const activity_page& page_info(int page);  // page 1, 2 or 3

// The captions of the six pages, Page1 to Page6.
QString page_caption(int page);

inline constexpr QStringView paragraph_tool_tip = u"Справка по положениям МСФО";
inline constexpr QStringView execute_tool_tip = u"Выберите поле журнала для трансформации";
inline constexpr QStringView execute_caption = u"Выполнить";
inline constexpr QStringView section_tool_tip = u"Общая справка по разделу";

}  // namespace ifrs
