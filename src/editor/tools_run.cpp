// Running the selection, templates and phrases, export, opening, the tree
// window and printing.

#include "editor/text_tools.h"

#include "shell/not_ready.h"

namespace editor {

void run_selected_query(ToolHost&) { shell::not_ready(QStringLiteral("Запуск запроса")); }
void run_selected_program(ToolHost&) { shell::not_ready(QStringLiteral("Запуск программы")); }
void export_table_text(ToolHost&) { shell::not_ready(QStringLiteral("Экспорт таблицы в текстовый файл")); }
void print_selection(ToolHost&) { shell::not_ready(QStringLiteral("Печать выделенного фрагмента")); }
void open_tree_window(ToolHost&) { shell::not_ready(QStringLiteral("Окно вопросов на соответствие")); }
void open_selected(ToolHost&) { shell::not_ready(QStringLiteral("Открытие файла или страницы")); }
void insert_template(ToolHost&, int) { shell::not_ready(QStringLiteral("Шаблоны команд")); }
void insert_phrase(ToolHost&, int) { shell::not_ready(QStringLiteral("Ключевые слова")); }

}  // namespace editor
