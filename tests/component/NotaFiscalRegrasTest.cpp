// The business rules as the note and the note list offer them: the owner's
// configuration, the clock and the error texts.
#include <gtest/gtest.h>

#include "NotasDeTeste.h"
#include "nfe/component/NotasFiscais.h"
#include "nfe/xml/NFeW.h"

namespace {

class Dono : public IFiscalNFeOwner {
public:
  int UF = 35;
  TpcnModeloDF ModeloDF() const override { return moNFCe; }
  TpcnVersaoDF VersaoDF() const override { return ve400; }
  TpcnTipoAmbiente Ambiente() const override { return taHomologacao; }
  TpcnTipoEmissao FormaEmissao() const override { return teNormal; }
  int UFCodigo() const override { return UF; }
  IFiscalDANFE *DANFE() const override { return nullptr; }
};

class NotaFiscalRegras : public ::testing::Test {
protected:
  notasteste::TRelogioFixo relogio;
  Dono dono;
  TNotasFiscais notas{&dono};

  NotaFiscal &Adicionar(TNFe modelo) {
    NotaFiscal &nota = notas.Add();
    nota.NFe() = std::move(modelo);
    TNFeW(nota.NFe()).GerarXml();
    return nota;
  }
};

TEST_F(NotaFiscalRegras, NotaUsaAConfiguracaoDoDonoEORelogio) {
  NotaFiscal &nota = Adicionar(notasteste::NFCeRegimeNormal());
  EXPECT_TRUE(nota.ValidarRegrasdeNegocios());
  EXPECT_EQ(nota.ErroRegrasdeNegocios(), "");

  dono.UF = 33;  // the component now sends to RJ
  SetNowForTesting([] { return notasteste::DataEmissao() + EncodeTime(0, 6, 0); });
  EXPECT_FALSE(nota.ValidarRegrasdeNegocios());
  EXPECT_EQ(nota.ErroRegrasdeNegocios(),
            "Erro(s) nas Regras de negócios da nota: 502\r\n"
            "226-Rejeição: Código da UF do Emitente diverge da UF autorizadora\r\n"
            "704-Rejeição: NFC-e com Data-Hora de emissão atrasada\r\n");

  // A new run replaces the text.
  dono.UF = 35;
  SetNowForTesting([] { return notasteste::DataEmissao(); });
  EXPECT_TRUE(nota.ValidarRegrasdeNegocios());
  EXPECT_EQ(nota.ErroRegrasdeNegocios(), "");
}

TEST_F(NotaFiscalRegras, ListaJuntaOsTextosDasNotasQueFalham) {
  std::string erros = "antigo";
  EXPECT_TRUE(notas.ValidarRegrasdeNegocios(erros));
  EXPECT_EQ(erros, "");

  NotaFiscal &primeira = Adicionar(notasteste::NFCeRegimeNormal());
  primeira.NFe().Total.ICMSTot.vBC += 1;
  primeira.NFe().Total.ICMSTot.vICMS += 1;
  Adicionar(notasteste::NFCeVariosPagamentos());
  NotaFiscal &terceira = Adicionar(notasteste::NFeSTIPIInterestadual());
  terceira.NFe().Total.ICMSTot.vBC += 1;

  EXPECT_FALSE(notas.ValidarRegrasdeNegocios(erros));
  EXPECT_EQ(erros,
            "Erro(s) nas Regras de negócios da nota: 502\r\n"
            "531-Rejeição: Total da BC ICMS difere do somatório dos itens\r\n"
            "532-Rejeição: Total do ICMS difere do somatório dos itens\r\n"
            "\r\n"
            "Erro(s) nas Regras de negócios da nota: 1520\r\n"
            "531-Rejeição: Total da BC ICMS difere do somatório dos itens\r\n"
            "\r\n");
  EXPECT_EQ(notas.Items(1).ErroRegrasdeNegocios(), "");
}

}  // namespace
