/*
 * Defines the right-button tools menu as static tables and builds the menu objects from them.
 * build_tools_menu walks the main table, drops the bars that do not suit the editor kind or the
 * selection, and hangs the edit, template and phrase popups under four of the bars. A chosen bar
 * only passes its number to one of the window's routes; the edit popup works on the box directly.
 * tools_menu_bars and phrase_bars answer the numbers alone, using the same tables and filters, so
 * that they agree with the menu built.
 */
#include "editor/tools_menu.h"

#include "editor/edit_box.h"
#include "ui/shortcut_menu.h"

namespace editor {

namespace {

// When a bar is shown: selection follows the flag given by the caller, record_only means
// EditorKind::record, and not_record means the four other kinds.
enum class Offer { always, selection, record_only, not_record };

// The number is what order3 receives, and also what build_tools_menu switches on to find a
// submenu. Separators have numbers too, but these are only listed, never routed.
struct MainBar {
    int bar;
    const char* prompt;  // nullptr: a separator
    const char* picture;
    Offer offer;
};

// Table order is display order. The separators 9 and 19 need a selection just as the bars 35 and
// 20 do, so without one no doubled separators are left. Of the 21 entries a table editor without a
// selection shows 16, and 20 with one.
const MainBar main_bars[] = {
    {100, "   Меню", "b_view2.bmp", Offer::always},
    {300, nullptr, nullptr, Offer::always},
    {3, "   Запуск алгоритма выборки с выводом результата на экран... ", "datagrid.bmp", Offer::always},
    {4, "   Запуск алгоритма без вывода результата на экран ... ", "propty.bmp", Offer::always},
    {5, "   Выборка текстовой записи с таблицы ...", "dblview.bmp", Offer::always},
    {7, "   Экспорт текущей таблицы в текстовый файл...", "note1.bmp", Offer::always},
    {14, "   Вычисления ...", "sum.bmp", Offer::always},
    {17, "   Число прописью ...", "dblview.bmp", Offer::always},
    {12, nullptr, nullptr, Offer::always},
    {35, "   Печать выделенного фрагмента ...", "report.bmp", Offer::selection},
    {9, nullptr, nullptr, Offer::selection},
    {18, "   Активация вопросов на соответствие ...", "wizard.bmp", Offer::always},
    {13, "   Добавить в закладку ...", "pr_attach.BMP", Offer::record_only},
    {19, nullptr, nullptr, Offer::selection},
    {20, "   Открыть файл/страницу в Internet", "open.bmp", Offer::selection},
    {40, nullptr, nullptr, Offer::always},
    {41, "   Работа со встроенными функциями ...", "fn.BMP", Offer::always},
    {42, nullptr, nullptr, Offer::always},
    {43, "   Ключевые слова (вставка) - учет...", "editbox.BMP", Offer::always},
    {420, nullptr, nullptr, Offer::not_record},
    {44, "   Ключевые слова (вставка) - аудит...", "back.BMP", Offer::always},
};

struct SubBar {
    int bar;
    const char* prompt;
    const char* picture;
};

// These numbers are the cases of command_template; a new bar needs a case there, or choosing it
// inserts nothing.
const SubBar template_bars[] = {
    {1, "   SET RELATIN TO ... ", "datagrid.bmp"},
    {2, "   SQL: UPDATE Customer SET  ... ", "propty.bmp"},
    {3, "   SQL: JOIN ...", "eximp.bmp"},
    {4, "   SQL: SELECT from ...", "eximp.bmp"},
    {5, "   SQL: SELECT from UNION SELECT ...", "eximp.bmp"},
    {6, "   SQL: SELECT from ... where ISNULL() ....", "eximp.bmp"},
    {7, "   SQL: Delete from ... where ....", "delete.bmp"},
    {8, "   SQL: Insert into .... SELECT ... ", "propty.bmp"},
};

// Numbers of audit_phrase, shared with audit_bars: the two tables together hold 1 to 23, each
// once. A record editor does not show 21 to 23.
const SubBar accounting_bars[] = {
    {4, "   особенности работы программы ... ", "leaf.bmp"},
    {5, "   смена МОЛ ... ", "LEDGER.bmp"},
    {10, "   где документы ... ", "runrec.bmp"},
    {11, "   какое основание ... ", "runrec.bmp"},
    {15, "   4 кратное превышение... ", "leaf.bmp"},
    {16, "   переходящий отпуск... ", "leaf.bmp"},
    {17, "   пособие... ", "leaf.bmp"},
    {18, "   особенности программы... ", "leaf.bmp"},
    {19, "   производственный характер не подтвержден... ", "runrec.bmp"},
    {20, "   учет подлежит восстановлению... ", "runrec.bmp"},
    {21, "   нет подписи... ", "runrec.bmp"},
    {22, "   нет кассового (товарного) чека... ", "runrec.bmp"},
    {23, "   расчет календарных дней ... ", "minus.bmp"},
};

const SubBar audit_bars[] = {
    {1, "   выборочный ... ", "lcard.bmp"},
    {2, "   сплошной ... ", "leaf.bmp"},
    {3, "   комбинированный ... ", "LEDGER.bmp"},
    {7, "   на контроль ... ", "runrec.bmp"},
    {8, "   вопрос ... ", "help.bmp"},
    {13, "   ответ ... ", "ABOUT.bmp"},
    {12, "   для сведения ... ", "leaf.bmp"},
    {9, "   рекомендации ... ", "_main.bmp"},
    {14, "   нарушений нет ... ", "checkbx.bmp"},
    {6, "   установлены нарушения ... ", "clip3.bmp"},
};

bool offered(const MainBar& b, EditorKind kind, bool sel) {
    const bool record = kind == EditorKind::record;
    switch (b.offer) {
        case Offer::always: return true;
        case Offer::selection: return sel;
        case Offer::record_only: return record;
        case Offer::not_record: return !record;
    }
    return false;
}

// Sub-menu bars above 20 are hidden in the record editor, where audit_phrase would answer "" for
// them. Template numbers end at 8, so the check lets them all through.
bool phrase_offered(EditorKind kind, int bar) { return kind != EditorKind::record || bar <= 20; }

QString pic(const char* name) { return QStringLiteral("graphics\\") + QLatin1String(name); }

// Taking the table by array reference lets N be deduced, so the loop covers every row without a
// separate count. The route is copied into each action, because the bar is chosen after this call
// has returned. An empty route leaves the bar visible but without effect.
template <size_t N>
std::shared_ptr<ui::ShortcutMenu> sub_menu(const char* name, const SubBar (&bars)[N], EditorKind kind,
                                           const std::function<void(int)>& route) {
    auto m = std::make_shared<ui::ShortcutMenu>(QLatin1String(name));
    for (const SubBar& b : bars) {
        if (!phrase_offered(kind, b.bar)) continue;
        const int n = b.bar;
        m->add(QString::fromUtf8(b.prompt), [route, n] {
             if (route) route(n);
         }).picture = pic(b.picture);
    }
    return m;
}

// The actions hold the plain box pointer, so the box must outlive the menu; with a null box the
// commands are shown and do nothing. Only the record editor gets undo and redo.
std::shared_ptr<ui::ShortcutMenu> edit_menu(EditorKind kind, EditBox* box) {
    auto m = std::make_shared<ui::ShortcutMenu>(QStringLiteral("_editpopup"));
    const auto add = [&](const char* prompt, const char* message, const char* key, std::function<void()> act) {
        ui::MenuBar& b = m->add(QString::fromUtf8(prompt), std::move(act));
        b.message = QString::fromUtf8(message);
        b.key_label = QLatin1String(key);
    };
    add("Выделить все", "Выделить все", "Ctrl+A", [box] {
        if (box) box->selectAll();
    });
    m->add_separator();
    add("Вырезать", "Вырезать и сохранить в буфере обмена", "Ctrl+X", [box] {
        if (box) box->cut();
    });
    add("Копировать", "Копирование фрагмента из буфера обмена", "Ctrl+C", [box] {
        if (box) box->copy();
    });
    m->add_separator();
    add("Вставить", "Вставить фрагмент из буфеар обмена", "Ctrl+V", [box] {
        if (box) box->paste();
    });
    if (kind == EditorKind::record) {
        m->add_separator();
        add("Откат (назад)", "Отмена изменений в активном окне", "Ctrl+Z", [box] {
            if (box) box->undo();
        });
        m->add_separator();
        add("Откат (вперед)", "Отмена изменений в активном окне", "Ctrl+R", [box] {
            if (box) box->redo();
        });
    }
    return m;
}

}  // namespace

// U+2029 is the paragraph separator that Qt puts in place of line breaks in a text cursor's
// selected text. A selection of blanks and breaks, or an empty one, gives false; one other
// character is enough for true.
bool has_real_selection(const QString& selected) {
    for (QChar c : selected)
        if (c != u' ' && c != u'\t' && c != u'\r' && c != u'\n' && c != QChar(0x2029)) return true;
    return false;
}

std::vector<int> tools_menu_bars(EditorKind kind, bool has_selection) {
    std::vector<int> out;
    for (const MainBar& b : main_bars)
        if (offered(b, kind, has_selection)) out.push_back(b.bar);
    return out;
}

// The audit table needs no filter, as its highest number is 14. The accounting table loses 21, 22
// and 23 for the record editor, which leaves ten of its thirteen bars.
std::vector<int> phrase_bars(EditorKind kind, bool audit) {
    std::vector<int> out;
    if (audit)
        for (const SubBar& b : audit_bars) out.push_back(b.bar);
    else
        for (const SubBar& b : accounting_bars)
            if (phrase_offered(kind, b.bar)) out.push_back(b.bar);
    return out;
}

std::shared_ptr<ui::ShortcutMenu> build_tools_menu(EditorKind kind, bool has_selection, const ToolsMenuRoutes& r) {
    auto main = std::make_shared<ui::ShortcutMenu>(QStringLiteral("shortcut"));
    for (const MainBar& b : main_bars) {
        if (!offered(b, kind, has_selection)) continue;
        // Separators must be handled before the prompt and picture are read, since both are null
        // for them.
        if (!b.prompt) {
            main->add_separator();
            continue;
        }
        const QString prompt = QString::fromUtf8(b.prompt);
        std::shared_ptr<ui::ShortcutMenu> sub;
        // Bars 43 and 44 share order5, which works because their numbers do not overlap; the
        // templates reuse 1 to 8 and so need order4 of their own.
        switch (b.bar) {
            case 100: sub = edit_menu(kind, r.box); break;
            case 41: sub = sub_menu("FUNKSII_", template_bars, kind, r.order4); break;
            case 43: sub = sub_menu("FUNKSII", accounting_bars, kind, r.order5); break;
            case 44: sub = sub_menu("FUNKSII2", audit_bars, kind, r.order5); break;
            default: break;
        }
        // A bar that opens a submenu gets no action, so 100, 41, 43 and 44 never reach order3.
        if (sub) {
            main->add_submenu(prompt, sub).picture = pic(b.picture);
            continue;
        }
        const int n = b.bar;
        // Copied because r is only a reference to the caller's routes, while the action runs
        // later, when the user picks the bar.
        const auto route = r.order3;
        main->add(prompt,
                  [route, n] {
                      if (route) route(n);
                  })
            .picture = pic(b.picture);
    }
    return main;
}

}  // namespace editor
