// Table text search, calculator, amounts in words and the register bookmark.

#include "editor/text_tools.h"

#include "shell/not_ready.h"

namespace editor {

void search_table_text(ToolHost&) { shell::not_ready(QStringLiteral("Выборка текстовой записи с таблицы")); }
void calculate(ToolHost&) { shell::not_ready(QStringLiteral("Вычисления")); }
void amount_in_words(ToolHost&) { shell::not_ready(QStringLiteral("Число прописью")); }
void amount_in_words_by_tables(ToolHost&) { shell::not_ready(QStringLiteral("Число прописью")); }
void add_bookmark(ToolHost&) { shell::not_ready(QStringLiteral("Добавить в закладку")); }

}  // namespace editor
