// sefaz-simulador: the tax authority's stand-in for tests and the demo.
// Options in CTextoAjuda; exit code 0 after SIGINT/SIGTERM, 1 on failure,
// 2 on a usage error.
#include <signal.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>

#include "nfe/model/ArquivoAtomico.h"
#include "nfe/model/StrUtils.h"
#include "nfe/security/OpenSSLUtil.h"
#include "simulador/Autoridade.h"
#include "simulador/Simulador.h"

#ifndef NFE_SHARED_DIR
#define NFE_SHARED_DIR ""
#endif

namespace {

using namespace sefazsim;

constexpr const char *CTextoAjuda =
    R"(Uso: sefaz-simulador --certificado ARQ --chave ARQ --ca-clientes ARQ [opções]

Simulador da SEFAZ: servidor HTTPS (somente 127.0.0.1) dos serviços 4.00 da NF-e/NFC-e
(autorização, retorno, consulta, status, eventos de cancelamento, inutilização), que
julga as requisições como a SEFAZ e responde com os códigos oficiais.

  --certificado ARQ       certificado do servidor (PEM, seguido da cadeia)
  --chave ARQ             chave privada do servidor (PEM, sem senha)
  --ca-clientes ARQ       AC(s) (PEM) que emitem os certificados dos clientes e das assinaturas
  --porta N               porta em 127.0.0.1 (padrão 8443; 0 = qualquer livre)
  --tabela ARQ            grava a tabela de serviços (formato FiscalNFeServicos.ini) que aponta
                          todas as UFs, modelos, ambientes e serviços para este simulador
  --banco ARQ             estado em SQLite (padrão sefaz-simulador.db); --memoria: sem arquivo
  --schemas PASTA         pasta com PL_009p_NT2024_003_v1.02, PL_010e_NT2025.002_v1.01 e
                          Evento_Canc_PL_v1.01 (padrão: os schemas oficiais do projeto)
  --csc-id N --csc-arquivo ARQ
                          CSC das NFC-e (o hash do QR Code só é julgado com um CSC)
  --ncm-rejeitados LISTA  NCMs respondidos com 778 (separados por vírgula)
  --limite-por-minuto N   pedidos por minuto por certificado cliente antes do 656 (0 = sem)
  --assincrono            todo lote é processado de forma assíncrona (103, depois consReciNFe)
  --em-processamento N    respostas 105 antes do 104 na consulta do recibo (padrão 1)
  --status-servico C      resposta do consStatServ: 107 (padrão), 108 ou 109
  --cancelamento-fora-do-prazo
                          cancelamento após 24 h homologado com 155 em vez de recusado com 501
  --falha SERVICO=MODO[:VEZES]
                          falha sob demanda: queda-antes, queda-depois, http500, lixo,
                          prefixado ou escapado; SERVICO é o nome WSDL (NFeAutorizacao4...) ou *
  --atraso SERVICO=MS     segura a resposta do serviço
  --cenario ARQ           falhas por serviço num arquivo ([NFeAutorizacao4] falha=... vezes=...
                          atraso=...)
  --relogio DATA-HORA     relógio fixo do simulador (2026-12-10T14:10:00-03:00)
)";

struct TErroUso : std::runtime_error {
  using std::runtime_error::runtime_error;
};

std::string LerArquivo(const std::string &caminho) {
  std::ifstream f(caminho, std::ios::binary);
  if (!f) throw std::runtime_error("Não foi possível ler o arquivo " + caminho);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

int Numero(const std::string &opcao, const std::string &valor) {
  if (!str::IsAllDigits(valor) || valor.size() > 9)
    throw TErroUso(opcao + " espera um número: \"" + valor + "\"");
  return std::stoi(valor);
}

struct TOpcoes {
  TConfiguracaoSimulador Config;
  std::string Tabela;
};

TOpcoes LerOpcoes(int argc, char **argv) {
  TOpcoes o;
  o.Config.Porta = 8443;
  o.Config.Banco = "sefaz-simulador.db";
  o.Config.PastaSchemas = std::string(NFE_SHARED_DIR) + "/schemas";
  std::string certificado, chave, cas, cscArquivo;
  bool memoria = false;
  for (int i = 1; i < argc; ++i) {
    const std::string opcao = argv[i];
    const auto valor = [&]() -> std::string {
      if (i + 1 >= argc) throw TErroUso(opcao + " espera um valor");
      return argv[++i];
    };
    if (opcao == "--help" || opcao == "-h") throw TErroUso("");
    if (opcao == "--certificado")
      certificado = valor();
    else if (opcao == "--chave")
      chave = valor();
    else if (opcao == "--ca-clientes")
      cas = valor();
    else if (opcao == "--porta")
      o.Config.Porta = Numero(opcao, valor());
    else if (opcao == "--tabela")
      o.Tabela = valor();
    else if (opcao == "--banco")
      o.Config.Banco = valor();
    else if (opcao == "--memoria")
      memoria = true;
    else if (opcao == "--schemas")
      o.Config.PastaSchemas = valor();
    else if (opcao == "--csc-id")
      o.Config.IdCSC = valor();
    else if (opcao == "--csc-arquivo")
      cscArquivo = valor();
    else if (opcao == "--ncm-rejeitados")
      for (const std::string &ncm : str::Split(valor(), ','))
        o.Config.NcmRejeitados.insert(str::Trim(ncm));
    else if (opcao == "--limite-por-minuto")
      o.Config.LimitePorMinuto = Numero(opcao, valor());
    else if (opcao == "--assincrono")
      o.Config.Assincrono = true;
    else if (opcao == "--em-processamento")
      o.Config.EmProcessamento = Numero(opcao, valor());
    else if (opcao == "--status-servico")
      o.Config.StatusServico = Numero(opcao, valor());
    else if (opcao == "--cancelamento-fora-do-prazo")
      o.Config.CancelamentoForaDoPrazo = true;
    else if (opcao == "--falha")
      LerOpcaoFalha(valor(), o.Config.Falhas);
    else if (opcao == "--atraso")
      LerOpcaoAtraso(valor(), o.Config.Falhas);
    else if (opcao == "--cenario")
      LerCenario(LerArquivo(valor()), o.Config.Falhas);
    else if (opcao == "--relogio") {
      const std::string texto = valor();
      const auto instante = InstanteDe(texto);
      if (!instante)
        throw TErroUso("--relogio espera AAAA-MM-DDThh:mm:ss-03:00: \"" + texto + "\"");
      o.Config.Relogio = [t = *instante] { return t; };
    } else
      throw TErroUso("Opção desconhecida: " + opcao);
  }
  if (certificado.empty() || chave.empty() || cas.empty())
    throw TErroUso("--certificado, --chave e --ca-clientes são obrigatórios");
  if (o.Config.StatusServico < 107 || o.Config.StatusServico > 109)
    throw TErroUso("--status-servico espera 107, 108 ou 109");
  if (memoria) o.Config.Banco.clear();
  o.Config.CertificadoPem = LerArquivo(certificado);
  o.Config.ChavePem = LerArquivo(chave);
  o.Config.CasClientesPem = LerArquivo(cas);
  if (!cscArquivo.empty()) {
    std::string csc = LerArquivo(cscArquivo);
    o.Config.CSC = str::Trim(csc);
    ssl::Limpar(csc);
  }
  o.Config.Log = [](const std::string &linha) { std::cout << linha << std::endl; };
  return o;
}

}  // namespace

int main(int argc, char **argv) {
  TOpcoes opcoes;
  try {
    opcoes = LerOpcoes(argc, argv);
  } catch (const TErroUso &e) {
    if (*e.what()) std::cerr << e.what() << "\n\n";
    std::cerr << CTextoAjuda;
    return *e.what() ? 2 : 0;
  } catch (const std::exception &e) {
    std::cerr << e.what() << "\n";
    return 1;
  }

  // The serving threads must not take the stop signals: this thread waits
  // for them.
  sigset_t sinais;
  sigemptyset(&sinais);
  sigaddset(&sinais, SIGINT);
  sigaddset(&sinais, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &sinais, nullptr);
  try {
    TSimulador simulador(std::move(opcoes.Config));
    simulador.Iniciar();
    if (!opcoes.Tabela.empty()) GravarArquivoAtomico(opcoes.Tabela, simulador.TabelaServicos());
    std::cout << "Simulador da SEFAZ pronto em " << simulador.UrlBase()
              << (opcoes.Tabela.empty() ? "" : " (tabela de serviços: " + opcoes.Tabela + ")")
              << std::endl;
    int sinal = 0;
    sigwait(&sinais, &sinal);
    std::cout << "Simulador da SEFAZ encerrado" << std::endl;
  } catch (const std::exception &e) {
    std::cerr << "Erro: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
