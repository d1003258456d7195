// The line items as data, and the classification value they give.

#include "ifrs/line_items.h"

#include "core/conv.h"

#include <algorithm>
#include <array>

namespace ifrs {

namespace {

using enum item_group;

// page, row, box, paragraph button, execute button, class caption, window
// caption, text, group, execute tool tip, reference text, value length.
constexpr line_item items[] = {
    {1, 1, u"Edit1", u"Command1", u"Command2", u"(7.14 а)", u"(7.14а)",
     u"Поступления от продажи товаров и оказания услуг", receipts, true, u"ias7_p14", 55},
    {1, 2, u"Edit2", u"Command3", u"Command4", u"(7.14b)", u"(7.14b)",
     u"Поступления от роялти, сборов, комиссий и других доходов", receipts, true, u"ias7_p14", 64},
    {1, 3, u"Edit3", u"Command5", u"Command6", u"(7.14q)", u"(7.14q)",
     u"Поступления от контрактов, предназначенных для дилинга или торговых целей", receipts, true, u"ias7_p14_15", 81},
    {1, 4, u"Edit4", u"Command7", u"Command8", u"(7.14e)", u"(7.14e)",
     u"Поступления от премий и претензий, аннуитетов и других преимуществ политики", receipts, true, u"ias7_p14", 83},
    {1, 5, u"Edit5", u"Command9", u"Command10", u"(7.14)", u"(7.14)",
     u"Поступления от арендной платы и последующей продажи активов, удерживаемых для сдачи в аренду другим лицам и в "
     u"последствии удерживаемые для продажи",
     receipts, true, u"ias7_p14", 153},
    {1, 6, u"Edit6", u"Command11", u"Command12", u"(7.14)", u"(7.14)",
     u"Другие денежные поступления от операционной деятельности", receipts, true, u"ias7_p14", 63},
    {1, 7, u"Edit11", u"Command13", u"Command14", u"(7.14c)", u"(7.14с)", u"Платежи поставщикам товаров и услуг",
     payments, true, u"ias7_p14", 43},
    {1, 8, u"Edit12", u"Command15", u"Command16", u"(7.14q)", u"(7.14q)",
     u"Платежи по контрактам, заключенным для целей дилинга или торговых целей", payments, true, u"ias7_p14", 79},
    {1, 9, u"Edit13", u"Command17", u"Command18", u"(7.14d)", u"(7.14d)",
     u"Платежи от имени и по поручениям сотрудников", payments, true, u"ias7_p14", 52},
    {1, 10, u"Edit14", u"Command19", u"Command20", u"(7.14e)", u"(7.14e)",
     u"Платежи за премии и претензии, аннутитеты и другие преимуществ политики", payments, false, u"ias7_p14", 79},
    {1, 11, u"Edit15", u"Command21", u"Command22", u"(7.14)", u"(7.14)",
     u"Платежи по производству или приобретению активов, удерживаемых для сдачи в аренду другим лицам и впоследствии "
     u"удерживаемых для продажи",
     payments, false, u"ias7_p14", 141},
    {1, 12, u"Edit16", u"Command23", u"Command24", u"(7.14)", u"(7.14)",
     u"Другие денежные выплаты от операционной деятельности", payments, false, u"ias7_p14", 59},
    {1, 13, u"Edit7", u"Command25", u"Command26", u"(7.31)", u"(7.31)",
     u"Полученные дивиденды, класифицированные как операционная деятельность", other_inflows, true, u"ias7_p31_34", 76},
    {1, 14, u"Edit8", u"Command27", u"Command28", u"(7.31)", u"(7.31)",
     u"Полученные проценты, класифицированные как операционная деятельность", other_inflows, true, u"ias7_p31_34", 75},
    {1, 15, u"Edit9", u"Command29", u"Command30", u"(7.14)", u"(7.14)",
     u"Прочие притоки денежных средств, классифицированные как операционная деятельность", other_inflows, true,
     u"ias7_p14", 88},
    {1, 16, u"Edit10", u"Command31", u"Command32", u"(7.10,7.50d)", u"(7.10,7.50d)",
     u"Поступления от роялти, сборов, комиссий и других доходов", other_inflows, true, u"ias7_p10_50", 69},
    {1, 17, u"Edit17", u"Command33", u"Command34", u"(7.31)", u"(7.31)",
     u"Дивиденды, уплаченные классифицированные как операционная деятельность", other_outflows, false, u"ias7_p31_34",
     77},
    {1, 18, u"Edit18", u"Command35", u"Command36", u"(7.31)", u"(7.31)",
     u"Уплаченные проценты, классифицированные как операционная деятельность", other_outflows, false, u"ias7_p31_34",
     76},
    {1, 19, u"Edit19", u"Command37", u"Command38", u"(7.14 f,7.35)", u"(7.14f,7.35)",
     u"Налог на прибыль, выплачиваемый (возврат), классифицируется как операционная деятельность", other_outflows,
     false, u"ias7_p14_35_36", 102},
    {1, 20, u"Edit20", u"Command39", u"Command40", u"(7.14)", u"(7.14)",
     u"Прочие оттоки денежных средств, классифицированные как операционная деятельность", other_outflows, false,
     u"ias7_p14", 87},
    {2, 1, u"Edit1", u"Command1", u"Command2", u"(7.39)", u"(7.39)",
     u"Денежные потоки от потери контроля над дочерними или другими предприятиями, классифированные как инвестиционная "
     u"деятельность",
     receipts, true, u"ias7_p39", 131},
    {2, 2, u"Edit2", u"Command3", u"Command4", u"(7.16 d)", u"(7.16 d)",
     u"Прочие денежные поступления от продажи собственных средств или долговых инструментов других организаций, "
     u"классифицированных как инвестиционная деятельность",
     receipts, true, u"ias7_p16", 164},
    {2, 3, u"Edit3", u"Command5", u"Command6", u"(7.16 d)", u"(7.16d)",
     u"Прочие денежные поступления от продажи процентов в совместных предприятиях, классифицированных как "
     u"инвестиционная деятельность",
     receipts, true, u"ias7_p16", 134},
    {2, 4, u"Edit4", u"Command7", u"Command8", u"(7.17 b)", u"(7.16b)",
     u"Поступления от реализации основных средств, классифицированных как инвестиционная деятельность", receipts, true,
     u"ias7_p16", 102},
    {2, 5, u"Edit5", u"Command9", u"Command10", u"(7.16 b)", u"(7.16b)",
     u"Поступления от реализации нематериальных активов,классифицированных как инвестиционная деятельность", receipts,
     true, u"ias7_p16", 107},
    {2, 6, u"Edit6", u"Command11", u"Command12", u"(7.16 b)", u"(7.16b)",
     u"Выручка от реализации других долгосрочных активов,классифицированных как инвестиционная деятельность", receipts,
     true, u"ias7_p16", 108},
    {2, 7, u"Edit13", u"Command13", u"Command14", u"(7.39)", u"(7.39)",
     u"Денежные потоки, используемые для получения контроля над дочерними или другими предприятиями,классифицированных "
     u"как инвестиционная деятельность",
     payments, true, u"ias7_p39", 150},
    {2, 8, u"Edit14", u"Command15", u"Command16", u"(7.16 c)", u"(7.16c)",
     u"Другие денежные выплаты для приобретения собственных или долговых инструментов других "
     u"организаций,классифицированных как инвестиционная деятельность",
     payments, true, u"ias7_p16", 156},
    {2, 9, u"Edit15", u"Command17", u"Command18", u"(7.16 c)", u"(7.16c)",
     u"Другие денежные выплаты для приобретения процентов в совместныз предприятиях,классифицированных как "
     u"инвестиционная деятельность",
     payments, true, u"ias7_p16", 135},
    {2, 10, u"Edit16", u"Command19", u"Command20", u"(7.16 a)", u"(7.16a)",
     u"Приобретение основных средств,классифицированных как инвестиционная деятельность", payments, true, u"ias7_p16",
     88},
    {2, 11, u"Edit17", u"Command21", u"Command22", u"(7.16 a)", u"(7.16a)",
     u"Приобретение нематериальных активов,классифицированных как инвестиционная деятельность", payments, true,
     u"ias7_p16", 94},
    {2, 12, u"Edit18", u"Command23", u"Command24", u"(7.16 a)", u"(7.16a)",
     u"Приобретение других долгосрочных активов,классифицированных как инвестиционная деятельность", payments, true,
     u"ias7_p16", 99},
    {2, 13, u"Edit7", u"Command25", u"Command26", u"(IAS 20.28)", u"(IAS 20.28)",
     u"Выручка от государственных субсидий,классифицированных как инвестиционная деятельность", receipts, true,
     u"ias20_p28", 98},
    {2, 14, u"Edit8", u"Command27", u"Command28", u"(7.16 f)", u"(7.16f)",
     u"Денежные поступления от погащения авансов и займов, выданных другим сторонам,классифицированных как "
     u"инвестиционная деятельность",
     receipts, true, u"ias7_p16", 135},
    {2, 15, u"Edit9", u"Command29", u"Command30", u"(7.16 h)", u"(7.16h)",
     u"Денежные поступления от фьючерсных контрактов, форвардных контрактов, опционных контрактов и своп- "
     u"контрактов,классифицированных как инвестиционная деятельность",
     receipts, true, u"ias7_p16", 168},
    {2, 16, u"Edit10", u"Command31", u"Command32", u"(7.31)", u"(7.31)",
     u"Полученные дивиденды,классифицированных как инвестиционная деятельность", receipts, true, u"ias7_p31_34", 78},
    {2, 17, u"Edit19", u"Command33", u"Command34", u"(7.16 e)", u"(7.16e)",
     u"Денежные средства и ссуды, предоставленные другим сторонам,классифицированных как инвестиционная деятельность",
     payments, true, u"ias7_p16", 117},
    {2, 18, u"Edit20", u"Command35", u"Command36", u"(7.16 q)", u"(7.16q)",
     u"Наличные платежи по фьючерсным контктам, форвардным контрактам, опционным контрактам и своп- "
     u"контрактам,классифицированных как инвестиционная деятельность",
     payments, true, u"ias7_p16", 162},
    {2, 19, u"Edit21", u"Command37", u"Command38", u"(7.31)", u"(7.31)",
     u"Уплаченные проценты,классифицированных как инвестиционная деятельность", payments, true, u"ias7_p31_34", 77},
    {2, 20, u"Edit22", u"Command39", u"Command40", u"(7.35, 7.14 f)", u"(7.35,7.14 f)",
     u"Подоходные налоги,уплаченные (возврат),классифицированных как инвестиционная деятельность", payments, true,
     u"ias7_p14_35_36", 103},
    {2, 21, u"Edit23", u"Command41", u"Command42", u"(7.21)", u"(7.21)",
     u"Другие оттоки денежных средств,классифицированных как инвестиционная деятельность", payments, true,
     u"ias7_p21_22_24", 88},
    {2, 22, u"Edit11", u"Command43", u"Command44", u"(7.31)", u"(7.31)",
     u"Полученные проценты,классифицированных как инвестиционная деятельность", receipts, true, u"ias7_p31_34", 77},
    {2, 23, u"Edit12", u"Command45", u"Command46", u"(7.21)", u"(7.21)",
     u"Другие притоки денежных средств,классифицированных как инвестиционная деятельность", receipts, true,
     u"ias7_p21_22_24", 89},
    {3, 1, u"Edit1", u"Command1", u"Command2", u"(7.42а,b)", u"(7.42а,b)",
     u"Поступления от изменения доли участия в дочерних компаниях, которые не приводят к потери котроля", receipts,
     true, u"ias7_p37_42b", 106},
    {3, 2, u"Edit2", u"Command3", u"Command4", u"(7.17a)", u"(7.17a)", u"Выручка от размещения акций", receipts, true,
     u"ias7_p17", 35},
    {3, 3, u"Edit3", u"Command5", u"Command6", u"(7.17a)", u"(7.17a)",
     u"Поступления от выпуска других долевых инструментов", receipts, true, u"ias7_p17", 58},
    {3, 4, u"Edit4", u"Command7", u"Command8", u"(7.17c)", u"(7.17c)",
     u"Поступления от заимствований, классифицированных как финансовая операция", receipts, true, u"ias7_p17", 80},
    {3, 5, u"Edit5", u"Command9", u"Command10", u"(IAS 20.28)", u"(IAS 20.28)",
     u"Выручка от государственных субсидий, классифицированных как финансовая операция", receipts, true, u"ias20_p28",
     91},
    {3, 6, u"Edit6", u"Command11", u"Command12", u"(7.21)", u"(7.21)",
     u"Другие притоки денежных средств,классифицированных как финансовая операция", receipts, true, u"ias7_p21_22_24",
     81},
    {3, 7, u"Edit7", u"Command13", u"Command14", u"(7.42a,b)", u"(7.42a,b)",
     u"Выплаты из изменений в доле участия в дочерних компаниях, которые не приводят к потери котроля", payments, true,
     u"ias7_p37_42b", 104},
    {3, 8, u"Edit8", u"Command15", u"Command16", u"(7.17b)", u"(7.17b)",
     u"Платежи по приобретению или выкупу акций предприятия", payments, true, u"ias7_p17", 60},
    {3, 9, u"Edit9", u"Command17", u"Command18", u"(7.17)", u"(7.17)", u"Выплаты других долевых инструментов", payments,
     true, u"ias7_p17", 42},
    {3, 10, u"Edit10", u"Command19", u"Command20", u"(7.17d)", u"(7.17d)",
     u"Погащение займов,классифицированных как финансовая операция", payments, true, u"ias7_p17", 67},
    {3, 11, u"Edit11", u"Command21", u"Command22", u"(7.17e)", u"(7.17e)",
     u"Платежи обязательств по финансовой аренде,классифицированных как финансовая операция", payments, true,
     u"ias7_p17", 92},
    {3, 12, u"Edit12", u"Command23", u"Command24", u"(7.17e)", u"(7.17e)",
     u"Платежи по лизинговым обязательствам,классифицированных как финансовая операция", payments, true, u"ias7_p17",
     87},
    {3, 13, u"Edit13", u"Command33", u"Command34", u"(7.31)", u"(7.31)",
     u"Дивиденды,уплаченные, классифицируется как финансовая операция", payments, true, u"ias7_p31_34", 69},
    {3, 14, u"Edit14", u"Command35", u"Command36", u"(7.31)", u"(7.31)",
     u"Уплаченные проценты,классифицированные как финансовая операция", payments, true, u"ias7_p31_34", 69},
    {3, 15, u"Edit15", u"Command37", u"Command38", u"(7.14 f,7.35)", u"(7.14 f,7.35)",
     u"Подоходные налоги,уплаченные (возврат),классифицированные как финансовая операция", payments, true,
     u"ias7_p14_35_36", 95},
    {3, 16, u"Edit16", u"Command25", u"Command26", u"(7.21)", u"(7.21)",
     u"Другие оттоки денежных средств,классифицированные как финансовая операция", payments, true, u"ias7_p21_22_24",
     -1},
};

// One entry a page, in page order, because page_info picks by position and does not look at the
// page field. The section tip sits on the help button for page 1, on the tab for page 2 and on
// both for page 3. The help button is named outright since the row count does not give it: 2 x
// rows + 1 fits page 1 (20 rows, Command41) and page 2 (23 rows, Command47), but on page 3, with
// 16 rows, Command33 is the paragraph button of row 13 and the help button is Command41.
constexpr std::array<activity_page, 3> pages = {{
    {1, u"Операционная деятельность", u"", u"Классы денежных поступлений от операционной деятельности",
     u"Классы денежных выплат от операционной деятельности", u"Command41", section_tool_tip, u"overview_operating"},
    {2, u"Инвестиционная деятельность", section_tool_tip, u"Классы денежных поступлений от инвестиционной деятельности",
     u"Классы денежных выплат от инвестиционной деятельности", u"Command47", u"", u"overview_investing"},
    {3, u"Финансовая деятельность", section_tool_tip, u"Классы денежных поступлений от финансовой деятельности",
     u"Классы денежных выплат от финансовой деятельности", u"Command41", section_tool_tip, u"overview_financing"},
}};

}  // namespace

// A view of the constant table, not a copy. The table and the literals its views point at last as
// long as the program, so spans, pointers to items and their string views can be kept without care
// for ownership.
std::span<const line_item> line_items() { return items; }

// Two linear scans find the page's run, which is returned as a slice of the table. This relies on
// the items of a page standing together: an item of page 1 placed after those of page 2 would be
// left out, as the second scan stops at the first item of another page. Page 2 gives from = 20 and
// to = 43, so 23 items; page 3 gives 43 and 59, so 16.
std::span<const line_item> page_items(int page) {
    std::span<const line_item> all = items;
    // Ends as the index of the page's first item. For a page with no items, such as 4, the scan
    // runs through and leaves 59, the size of the table; the bounds test stands before the element
    // access so that index 59 is not read.
    size_t from = 0;
    while (from < all.size() && all[from].page != page) ++from;
    // Starts at from itself, so a page without items leaves both equal. The bounds test is what
    // ends the scan for page 3, whose run reaches the end of the table.
    size_t to = from;
    while (to < all.size() && all[to].page == page) ++to;
    // subspan takes an offset and a count, hence the subtraction. An offset equal to the size with
    // a count of 0 is allowed, so an unknown page yields an empty span and find_line_item then
    // answers null.
    return all.subspan(from, to - from);
}

// The page is part of the key because control names repeat from page to page: Edit13 is row 9 on
// page 1, row 7 on page 2 and row 13 on page 3. Names are compared, not turned into an index,
// since their numbers do not follow the rows throughout: on page 3 Command25 belongs to row 16,
// not to row 13.
const line_item* find_line_item(int page, QStringView control) {
    // Case is ignored but the whole name must match, so "command1" finds Command1 and not
    // Command10. No name occurs twice within a page, which makes the first match the only one. The
    // address returned is that of the table's element, so it stays good after the temporary span
    // is gone.
    for (const line_item& i : page_items(page))
        if (control.compare(i.box, Qt::CaseInsensitive) == 0 ||
            control.compare(i.paragraph, Qt::CaseInsensitive) == 0 ||
            control.compare(i.execute, Qt::CaseInsensitive) == 0)
            return &i;
    // Reached for a page without items and for a control that belongs to no item, such as a
    // general help button: Command41 gives null on pages 1 and 3, yet on page 2 it is the
    // paragraph button of row 21.
    return nullptr;
}

// Takes loose strings, so caption and text need not come from the table. Only the ends are
// trimmed: the space inside "(7.16 d)" stays. Empty parts are let through, so an empty caption
// gives "#" and the text, and two empty strings give "#". The table's captions and texts hold no
// "#" of their own, so in their values it marks the border between the two.
QString classification_value(const QString& caption, const QString& text) {
    // For page 3, row 2, the caption "(7.17a)" has 7 characters and the text 27, so the value has
    // 7 + 1 + 27 = 35, the length given in the table.
    return core::alltrim(caption) + u'#' + core::alltrim(text);
}

// Uses caption, not class_caption, and the two differ for some items: page 2, row 4 has "(7.17 b)"
// for the class and "(7.16b)" here, so its value begins with "(7.16b)#". Taking the other field
// would make new values differ from those already in the journals.
QString classification_value(const line_item& item) {
    return classification_value(item.caption.toString(), item.text.toString());
}

// The number is clamped before the index is made, so at() stays in range: page 2 reads index 1,
// page 0 gives the operating page and page 7 the financing one. A caller that must tell an unknown
// page from a real one has to test the number itself.
const activity_page& page_info(int page) { return pages.at(size_t(std::clamp(page, 1, 3) - 1)); }

// Pages 1 to 3 take the caption from the pages table, which keeps it in one place; pages 4 to 6
// have no entry there and carry it here. The switch is needed because page_info clamps: handed a
// 4, it would answer "Финансовая деятельность" in place of "Отчеты".
QString page_caption(int page) {
    switch (page) {
        case 1:
        case 2:
        case 3: return page_info(page).caption.toString();
        // From here on the pages hold report rows, not line items, so page_items is empty for
        // them.
        case 4: return QStringLiteral("Отчеты");
        case 5: return QStringLiteral("Трансформация");
        case 6: return QStringLiteral("Аудит (МСА)");
        // An empty string tells the caller that there is no such page, where page_info would
        // answer its nearest entry.
        default: return {};
    }
}

}  // namespace ifrs
