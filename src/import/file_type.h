#pragma once
// The two choices of the import window that the variants and the
// distribution read back from nfiltype and nfil: the file type and where the
// import writes.

namespace textimport {

// The file types of the window's list (the item data of Combo1, kept in
// nfiltype), by the numbers the settings and the variants' tests use. 10 was
// never given out.
enum class FileType : int {
    digit_start = 1,  // "IsDigit": a record starts at a line beginning with a digit
    letter_start = 2,  // "Isalpha": ... with a letter
    date_start = 3,  // "Date": ... with a date
    flat = 4,  // "Без перевода": one row per line
    accounts_register = 5,  // "Регист бухучета"
    posting_report = 6,  // "Отчеты проводок"
    account_card = 7,  // "Карточка счета"
    text_analysis = 8,  // "Анализ текста"
    journal = 9,  // "Анализ текста через массив"
    onec8 = 11,  // "Преобразование 1с 8 и выше"
    onec8_second = 12,  // the same, variant 2
    onec8_third = 13,  // the same, variant 3
};
// Where the import writes (Combo9, kept in nfil).
enum class Target : int { local = 1, server = 2 };

}  // namespace textimport
