// A window on translation for the tests: which English texts the program
// asks Translate for, so that they can be checked against the catalogue.
#pragma once

#include <string>

// Called with every non-empty English text Translate is asked for, from the
// thread that asks; null (the default) for none.
using TranslationObserver = void (*)(const std::string& english);
void SetTranslationObserver(TranslationObserver observer);
