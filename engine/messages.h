// The programs' messages in the user's language, from the gettext catalogue "sorina" (po/):
// English is the text looked up, and what is shown where the catalogue has no translation.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace sorina {

// Marks a text for the catalogue that is translated later, where it is used.
#define N_(english) english

// The translation of english, in UTF-8 whatever the locale's character set.
const char* _(const char* english);

// The translation of english with %1, %2... replaced by the values in that order, so that a
// translation may put them where its language wants them.
std::string Fill(const char* english, std::initializer_list<std::string_view> values);

// The folder the catalogues are read from: installed beside the program
// (../share/locale from its folder), else the build tree's the program was built in.
std::string CatalogueFolder();

}  // namespace sorina
