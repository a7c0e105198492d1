// Named references of accented letters ("&aacute;", "&ccedil;" ...) that
// point-of-sale programs and some authorities write although XML defines
// none of them: a conforming parser refuses the text that holds one.
#pragma once

#include <string>
#include <string_view>

// The text with every such reference replaced by its letter (UTF-8).  The
// five references XML does define (&amp; &lt; ...) and anything else stay as
// they are, so no markup can appear that was not there.
std::string SubstituirReferenciasAcentos(std::string_view texto);
