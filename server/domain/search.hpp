#pragma once
// Text as search compares it: lower case and without the accents of Portuguese, so that
// "joao" finds "João" and "CONCEICAO" finds "Conceição".
#include <string>
#include <string_view>
#include <vector>

namespace tarvo {

std::string fold_for_search(std::string_view text);
// The base letter of U+00C0…U+00FF in lower case ('a' for 'Á'), or 0 for the few without one
// (×, ÷, Þ, þ, ß) and anything outside that block.
char latin1_base_letter(char32_t c);
// The folded words of a search box, at most max_terms of them; every one must match.
std::vector<std::string> search_terms(std::string_view text, std::size_t max_terms = 8);

}  // namespace tarvo
