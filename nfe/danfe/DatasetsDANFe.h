// The datasets a DANFE template receives, filled from one note: each dataset
// is a Mustache object (a list for DadosProdutos, Pagamento, Duplicatas,
// Volumes, Eventos), reached in the template as {{Dataset.Campo}} or
// {{#Lista}}...{{/Lista}}.
//
// Texts are false when empty, so that {{#Dataset.Campo}}...{{/Dataset.Campo}}
// prints only what the note has; money is always text ("1.234,50"), with
// Tem... flags for the lines the manual prints only when they apply.
#pragma once

#include <kainjow/mustache.hpp>
#include <string>
#include <string_view>

class TNFe;
class TFiscalNFeDANFEFR;

namespace danfe {

using TDados = kainjow::mustache::data;

// Every dataset of `nota` in one object.  `qrCode` receives the QR code text
// (the note's own, else the one the linked component computes for model 65;
// "" when there is neither).
TDados DatasetsDaNota(const TNFe &nota, TFiscalNFeDANFEFR &danfe, std::string &qrCode);

// A text with the characters special to HTML and XML escaped; with
// QuebrasComoBr, line breaks (CR LF, LF) become <br>.
std::string EscaparMarcacao(std::string_view texto, bool QuebrasComoBr);
// A value as the template prints it: EscaparMarcacao with line breaks.
std::string EscaparHtml(const std::string &texto);

// "1234 5678 ..." : the 44 characters of a key in 11 groups of four.
std::string ChaveEmGrupos(const std::string &chave);
// 99.999.999/9999-99 for 14 characters, 999.999.999-99 for 11; any other
// text unchanged.
std::string FormatarCNPJCPF(const std::string &documento);

}  // namespace danfe
