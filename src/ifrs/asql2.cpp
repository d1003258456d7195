// The cash-flow classification window's click actions: reference texts and
// classification writes.

#include "ifrs/asql2.h"

#include "grid/grid_host_form.h"
#include "grid/smart_grid.h"
#include "ifrs/reference_texts.h"
#include "ifrs/report_rows.h"
#include "ui/forms.h"
#include "ui/prompts.h"

#include <QPlainTextEdit>
#include <QPushButton>

namespace ifrs {

// Shown by execute_pressed in place of a write when the grid or column is gone or its window is
// closing.
const QString closed_grid_message = QStringLiteral(
    "Окно таблицы, на которой открыто окно МСФО, закрыто: значение не записано.\r"
    "Щелкните ячейку нужного столбца в открытом окне таблицы и вернитесь в окно МСФО.");

// Puts each line's caption on its paragraph button, where execute_pressed later reads it back as
// part of the value it writes. Lines without a button are passed over.
Sql21::Sql21() : sql2(QStringLiteral("asql2")) {
    // The captions written into the journals are the window's own.
    for (const line_item& item : line_items())
        if (QPushButton* b = button(item.page, item.paragraph)) b->setText(item.caption.toString());
    give_cash_flow_references(*this);
}

void Sql21::paragraph_pressed(const line_item& item) {
    open_reference(item.reference.toString(), {}, title_place::none);
}

void Sql21::general_help_pressed(int page) {
    open_reference(page_info(page).overview.toString(), {}, title_place::none);
}

void Sql21::execute_pressed(const line_item& item) {
    QPlainTextEdit* b = box(item.page, item.box);
    set_bold(b, true);  // first, whatever the answer
    grid::smart_grid* g = ogrid();
    grid::SColumn* column = loheader();
    // A grid without a host or host window is still accepted; a missing grid or column, or a
    // window already closing, stops the write.
    grid::grid_host_form* host = g ? g->host() : nullptr;
    ui::Form* host_window = host ? host->host_window() : nullptr;
    if (!g || !column || (host_window && host_window->is_closing())) {
        ui::prompts().box(closed_grid_message, QStringLiteral("Трансформация"), ui::Icon::Exclamation);
        return;
    }
    // Takes the texts as they stand in the window, so an edited box is written as edited. The
    // line's own caption and text serve when a widget is missing.
    QPushButton* paragraph = button(item.page, item.paragraph);
    const QString value = classification_value(paragraph ? paragraph->text() : item.caption.toString(),
                                               b ? b->toPlainText() : item.text.toString());
    // The page's activity decides which update method gets the value; the column and the value
    // passed are the same in each case.
    switch (activity(item.page)) {
        case activity::operating: g->pupdate2(column, 1, value); break;
        case activity::investing: g->pupdate3(column, 1, value); break;
        case activity::financing: g->pupdate4(column, 1, value); break;
    }
}

}  // namespace ifrs
