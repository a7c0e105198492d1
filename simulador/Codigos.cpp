#include "simulador/Codigos.h"

#include <map>
#include <stdexcept>

namespace sefazsim {

namespace {

// Where each wording comes from: the real answers in the shared samples
// (100, 102, 104, 107, 128, 135), the technical notes kept with the project's
// data (NT 2015.002: 150, 396, 397, 462, 464, 501, 563, 613, 778; NT
// 2025.001: 150, 398, 445, 474, 583) and, for the rest, the table of codes of
// the taxpayer's manual (MOC, annex I).
const std::map<int, std::string_view> &Tabela() {
  static const std::map<int, std::string_view> tabela = {
      {100, "Autorizado o uso da NF-e"},
      {101, "Cancelamento de NF-e homologado"},
      {102, "Inutilização de número homologado"},
      {103, "Lote recebido com sucesso"},
      {104, "Lote processado"},
      {105, "Lote em processamento"},
      {106, "Lote não localizado"},
      {107, "Serviço em Operação"},
      {108, "Serviço Paralisado Momentaneamente (curto prazo)"},
      {109, "Serviço Paralisado sem Previsão"},
      {128, "Lote de Evento Processado"},
      {135, "Evento registrado e vinculado a NF-e"},
      {150, "Autorizado Uso da NF-e, autorização fora de prazo"},
      {155, "Cancelamento homologado fora de prazo"},
      {204, "Rejeição: Duplicidade de NF-e"},
      {206, "Rejeição: NF-e já está inutilizada na Base de dados da SEFAZ"},
      {213, "Rejeição: CNPJ-Base do Emitente difere do CNPJ-Base do Certificado Digital"},
      {214, "Rejeição: Tamanho da mensagem excedeu o limite estabelecido"},
      {215, "Rejeição: Falha no schema XML"},
      {217, "Rejeição: NF-e não consta na base de dados da SEFAZ"},
      {222, "Rejeição: Protocolo de Autorização de Uso difere do cadastrado"},
      {225, "Rejeição: Falha no Schema XML do lote de NFe"},
      {226, "Rejeição: Código da UF do Emitente diverge da UF autorizadora"},
      {236, "Rejeição: Chave de Acesso com dígito verificador inválido"},
      {241, "Rejeição: Um número da faixa já foi utilizado"},
      {243, "Rejeição: XML Mal Formado"},
      {252, "Rejeição: Ambiente informado diverge do Ambiente de recebimento"},
      {253, "Rejeição: Digito Verificador da chave de acesso composta inválida"},
      {256, "Rejeição: Uma NF-e da faixa já está inutilizada na Base de dados da SEFAZ"},
      {290, "Rejeição: Certificado Assinatura inválido"},
      {291, "Rejeição: Certificado Assinatura Data Validade"},
      {297, "Rejeição: Assinatura difere do calculado"},
      {298, "Rejeição: Assinatura difere do padrão do Sistema"},
      {396, "Rejeição: Parâmetro do QR-Code inexistente"},
      {397, "Rejeição: Parâmetro do QR-Code divergente da Nota Fiscal"},
      {398, "Rejeição: Parâmetro Versão informada no QR-Code diverge do previsto"},
      {445, "Rejeição: Parâmetro assinatura não deve ser informado no qrCode"},
      {452, "Rejeição: Solicitada resposta síncrona para Lote com mais de uma NF-e (indSinc=1)"},
      {462, "Rejeição: Código Identificador do CSC no QR-Code não cadastrado na SEFAZ"},
      {464, "Rejeição: Código de Hash no QR-Code difere do calculado"},
      {474, "Rejeição: Parâmetro assinatura deve ser informado no qrCode"},
      {501, "Rejeição: Prazo de cancelamento superior ao previsto na Legislação"},
      {502,
       "Rejeição: Erro na Chave de Acesso - Campo Id não corresponde à concatenação dos campos "
       "correspondentes"},
      {539, "Rejeição: Duplicidade de NF-e com diferença na Chave de Acesso"},
      {563, "Rejeição: Já existe pedido de Inutilização com a mesma faixa de inutilização"},
      {573, "Rejeição: Duplicidade de Evento"},
      {580, "Rejeição: O evento exige uma NF-e autorizada"},
      {583, "Rejeição: Valor da assinatura do qrCode difere do valor calculado"},
      {588,
       "Rejeição: Não é permitida a presença de caracteres de edição no início/fim da mensagem "
       "ou entre as tags da mensagem"},
      {613, "Rejeição: Chave de Acesso difere da existente em BD"},
      {656, "Rejeição: Consumo Indevido"},
      {778, "Rejeição: Informado NCM inexistente"},
  };
  return tabela;
}

}  // namespace

TStatus Status(int cStat, std::string_view complemento) {
  const auto &tabela = Tabela();
  const auto it = tabela.find(cStat);
  if (it == tabela.end()) throw std::out_of_range("cStat sem texto: " + std::to_string(cStat));
  TStatus s{cStat, std::string(it->second)};
  s.XMotivo += complemento;
  return s;
}

}  // namespace sefazsim
