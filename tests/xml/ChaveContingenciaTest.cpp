/*
 * Checks the 36-character contingency key built from a note. The tests read the key as a fixed run
 * of fields: two digits from a municipality code, the emission type, the document padded to 14,
 * the total in cents padded to 14, an ICMS flag, an ST flag, the day of issue and a final digit.
 */
#include <gtest/gtest.h>

#include "nfe/model/NFe.h"
#include "nfe/xml/ChaveContingencia.h"

TEST(ChaveContingencia, NotaDeSaidaEmFormularioDeSeguranca) {
  TNFe nfe;
  nfe.Ide.tpNF = tnSaida;
  nfe.Ide.tpEmis = teFSDA;
  nfe.Ide.dEmi = EncodeDateTime(2021, 10, 8, 14, 5, 9);
  nfe.Emit.EnderEmit.cMun = 4106902;
  nfe.Dest.EnderDest.cMun = 3550308;
  nfe.Dest.EnderDest.UF = "SP";
  nfe.Dest.CNPJCPF = "529.982.247-25";
  // 1234.565 rounds to 1234.56 (half to even) -> 123456 cents.
  nfe.Total.ICMSTot.vNF = Currency::FromRaw(12345650);
  nfe.Total.ICMSTot.vICMS = Currency(10);
  // Fields here: 35 from the destination's cMun 3550308, the CPF without punctuation padded to 14,
  // 123456 cents, 1 because vICMS is set, 2 because vST is not, and 08 from the 8th.
  const std::string chave = GerarChaveContingencia(nfe);
  EXPECT_EQ(chave,
            "35"
            "5"
            "00052998224725"
            "00000000123456"
            "1"
            "2"
            "08"
            "6");
  EXPECT_EQ(chave.size(), 36u);
}

TEST(ChaveContingencia, DestinatarioEstrangeiroEFormaNormal) {
  TNFe nfe;
  nfe.Ide.tpNF = tnSaida;
  nfe.Ide.tpEmis = teNormal;
  nfe.Ide.dEmi = EncodeDate(2021, 12, 31);
  nfe.Dest.EnderDest.UF = "EX";
  nfe.Dest.EnderDest.cMun = 9999999;
  nfe.Dest.CNPJCPF = "12345";
  nfe.Total.ICMSTot.vNF = Currency(10);
  nfe.Total.ICMSTot.vST = Currency(5);
  EXPECT_EQ(GerarChaveContingencia(nfe),
            "99"
            "0"
            "00000000000000"
            "00000000001000"
            "2"
            "1"
            "31"
            "2");
}

TEST(ChaveContingencia, NotaDeEntradaUsaOMunicipioDoEmitente) {
  TNFe nfe;
  // An incoming note takes its first two digits from the emitter's cMun 4106902, giving 41.
  nfe.Ide.tpNF = tnEntrada;
  nfe.Ide.tpEmis = teContingencia;
  nfe.Ide.dEmi = EncodeDate(2021, 10, 1);
  nfe.Emit.EnderEmit.cMun = 4106902;
  nfe.Dest.EnderDest.cMun = 3550308;
  nfe.Dest.CNPJCPF = "11222333000181";
  nfe.Total.ICMSTot.vNF = Currency::FromRaw(100);  // 0.01
  EXPECT_EQ(GerarChaveContingencia(nfe),
            "41"
            "2"
            "11222333000181"
            "00000000000001"
            "2"
            "2"
            "01"
            "8");
}
