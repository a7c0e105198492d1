// The component's service operations: send, consult, events, cancellation
// and voiding, over its note list and event batch.
#include "nfe/component/FiscalNFe.h"
#include "nfe/component/WebServicesNFe.h"
#include "nfe/model/StrUtils.h"
#include "nfe/services/EventoNFe.h"
#include "nfe/xml/ChaveAcesso.h"

namespace {

constexpr int MaxNotasLote = 50;

NotaFiscal *NotaDaChave(TNotasFiscais &notas, const std::string &chave) {
  for (int i = 0; i < notas.Count(); ++i)
    if (notas.Items(i).NumID() == chave) return &notas.Items(i);
  return nullptr;
}

}  // namespace

bool TFiscalNFe::Enviar(int ALote, bool Imprimir, bool ASincrono, bool AZipado) {
  WebServices().Enviar().Clear();
  WebServices().Retorno().Clear();
  TNotasFiscais &notas = NotasFiscais();
  if (notas.Count() == 0) {
    GerarException("ERRO: Nenhuma NF-e adicionada ao Lote");
    return false;
  }
  if (notas.Count() > MaxNotasLote) {
    GerarException(
        "ERRO: Conjunto de NF-e transmitidas (máximo de 50 NF-e) excedido. Quantidade atual: " +
        std::to_string(notas.Count()));
    return false;
  }
  // A note already signed goes as it is: signing again would rebuild it from
  // the model.
  for (int i = 0; i < notas.Count(); ++i)
    if (!notas.Items(i).TemXMLAssinado()) notas.Items(i).Assinar();
  notas.Validar();
  const bool resultado = WebServices().Envia(ALote, ASincrono, AZipado);
  if (Imprimir && DANFE())
    for (int i = 0; i < notas.Count(); ++i)
      if (notas.Items(i).Confirmada()) notas.Items(i).Imprimir();
  return resultado;
}

bool TFiscalNFe::Consultar(const std::string &AChave, bool AExtrairEventos) {
  TNotasFiscais &notas = NotasFiscais();
  if (notas.Count() == 0 && str::IsBlank(AChave)) {
    GerarException("ERRO: Nenhuma Nota Fiscal Eletrônica ou Chave Informada!");
    return false;
  }
  TNFeConsulta &consulta = WebServices().Consulta();
  consulta.SetExtrairEventos(AExtrairEventos);
  if (!str::IsBlank(AChave)) {
    notas.Clear();
    consulta.SetNFeChave(AChave);
    consulta.Executar();
    return true;
  }
  for (int i = 0; i < notas.Count(); ++i) {
    consulta.SetNFeChave(notas.Items(i).NumID());
    consulta.Executar();
  }
  return true;
}

bool TFiscalNFe::EnviarEvento(int idLote) {
  TEventoNFe &lote = EventoNFe();
  if (lote.Evento.Count() == 0) {
    GerarException("ERRO: Nenhum Evento adicionado ao Lote");
    return false;
  }
  if (lote.Evento.Count() > TEventoNFe::MaxEventos) {
    GerarException(
        "ERRO: Conjunto de Eventos transmitidos (máximo de 20) excedido. Quantidade atual: " +
        std::to_string(lote.Evento.Count()));
    return false;
  }

  TNotasFiscais &notas = NotasFiscais();
  for (TInfEventoCollectionItem &item : lote.Evento) {
    TInfEvento &inf = item.InfEvento;
    if (inf.nSeqEvento == 0) inf.nSeqEvento = 1;
    // An event without its moment happens now (the authority refuses 1899).
    if (inf.dhEvento == 0) inf.dhEvento = Now();
    inf.tpAmb = Configuracoes().WebServices().Ambiente();
    if (notas.Count() > 0) {
      const std::string chave = ApenasNumerosChave(inf.chNFe);
      NotaFiscal *nota = chave.empty() ? &notas.Items(0) : NotaDaChave(notas, chave);
      if (!nota) {
        GerarException("Não existe NFe com a chave [" + inf.chNFe + "] carregada");
        return false;
      }
      if (str::IsBlank(inf.CNPJ)) inf.CNPJ = nota->NFe().Emit.CNPJCPF;
      if (chave.empty()) inf.chNFe = nota->NumID();
      if (inf.tpEvento == teCancelamento && str::IsBlank(inf.detEvento.nProt))
        inf.detEvento.nProt = nota->NFe().procNFe.nProt;
    }
    // A cancellation names the authorisation it cancels: when neither the
    // caller nor a loaded note knows it, the authority is asked.
    if (inf.tpEvento == teCancelamento && str::IsBlank(inf.detEvento.nProt)) {
      TNFeConsulta &consulta = WebServices().Consulta();
      consulta.SetNFeChave(inf.chNFe);
      if (!consulta.Executar()) {
        GerarException(consulta.Msg());
        return false;
      }
      inf.detEvento.nProt = consulta.Protocolo();
    }
  }

  TNFeEnvEvento &envio = WebServices().EnvEvento();
  envio.SetidLote(idLote);
  if (!envio.Executar()) {
    GerarException(envio.Msg());
    return false;
  }
  return true;
}

bool TFiscalNFe::Cancelamento(const std::string &AJustificativa, int ALote) {
  TNotasFiscais &notas = NotasFiscais();
  if (notas.Count() == 0) {
    GerarException("ERRO: Nenhuma Nota Fiscal Eletrônica Informada!");
    return false;
  }
  for (int i = 0; i < notas.Count(); ++i) {
    NotaFiscal &nota = notas.Items(i);
    TNFeConsulta &consulta = WebServices().Consulta();
    consulta.SetNFeChave(nota.NumID());
    if (!consulta.Executar()) {
      GerarException(consulta.Msg());
      return false;
    }
    EventoNFe().Evento.Clear();
    TInfEvento &inf = EventoNFe().Evento.New().InfEvento;
    inf.CNPJ = nota.NFe().Emit.CNPJCPF;
    inf.cOrgao = str::StrToIntDef(consulta.NFeChave().substr(0, 2), 0);
    inf.dhEvento = Now();
    inf.tpEvento = teCancelamento;
    inf.chNFe = consulta.NFeChave();
    inf.detEvento.nProt = consulta.Protocolo();
    inf.detEvento.xJust = AJustificativa;
    try {
      EnviarEvento(ALote);
    } catch (const std::exception &e) {
      const std::string motivo = WebServices().EnvEvento().xMotivo();
      const std::string causa = e.what();
      GerarException(motivo.empty() || motivo == causa ? causa : motivo + "\r\n" + causa);
      return false;
    }
  }
  return true;
}

bool TFiscalNFe::Inutilizar(const std::string &CNPJ, const std::string &AJustificativa, int Ano,
                            int Modelo, int Serie, std::int64_t NumeroInicial,
                            std::int64_t NumeroFinal) {
  // The model asked for; the configured one when none is given.
  const int modelo = Modelo != 0 ? Modelo : Configuracoes().Geral().ModeloDFCodigo();
  WebServices().Inutiliza(CNPJ, AJustificativa, NumeroFinal, NumeroInicial, Serie, modelo, Ano);
  return true;
}
