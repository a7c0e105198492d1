// What `nfe danfe` says of itself, in the tool and in the program that
// writes the receipts.
#pragma once

namespace cli {

inline constexpr const char *ResumoDanfe = "escreve o DANFE NFC-e (PDF) das notas de arquivos XML";

inline constexpr const char *UsoDanfe =
    "Uso: nfe danfe ARQUIVO.xml... [-o PASTA] [--modelo ARQUIVO] [--largura MM]\n"
    "Escreve o DANFE NFC-e em PDF de cada nota dos arquivos (NFe, nfeProc ou lote) com o\n"
    "nome <chave>-nfe.pdf e mostra o caminho de cada PDF escrito.  \"-\" lê o XML da\n"
    "entrada padrão.\n"
    "  -o PASTA          pasta dos PDFs (padrão: a pasta atual; criada quando não existe)\n"
    "  --modelo ARQUIVO  modelo do DANFE (padrão: Schemas/DANFeNFCe.html ao lado do\n"
    "                    programa, o mesmo do comunicador)\n"
    "  --largura MM      largura do papel em milímetros (padrão 80; 58 para bobinas\n"
    "                    estreitas)";

}  // namespace cli
