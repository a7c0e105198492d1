#include <gtest/gtest.h>

#include <set>
#include <string>

#include "nfe/model/Enums.h"
#include "nfe/model/EnumsReforma.h"

namespace {

template <typename... E>
struct Lista {};

// Every enumeration that can be read back from text.
using EnumsComLeitura =
    Lista<TpcnModeloDF, TpcnTipoNFe, TpcnDestinoOperacao, TpcnTipoImpressao, TpcnTipoEmissao,
          TpcnTipoAmbiente, TpcnFinalidadeNFe, TpcnConsumidorFinal, TpcnPresencaComprador,
          TindIntermed, TpcnProcessoEmissao, TpcnIndicadorPagamento, TpcnECFModRef, TpcnCRT,
          TpcnindIEDest, TpcnIndicadorTotal, TpcnIndEscala, TpcnTipoViaTransp, TpcnTipoIntermedio,
          TpcnTipoOperacao, TpcnCondicaoVeiculo, TpcnTipoArma, TpcnOrigemMercadoria, TpcnCSOSNIcms,
          TpcnDeterminacaoBaseIcms, TpcnDeterminacaoBaseIcmsST, TpcnMotivoDesoneracaoICMS,
          TpcnCstIpi, TpcnCstPis, TpcnCstCofins, TIndSomaPISST, TIndSomaCOFINSST, TpcnISSQNcSitTrib,
          TpcnindISS, TpcnindIncentivo, TpcnRegTribISSQN, TpcnCSTIcms, TpcnModalidadeFrete,
          TtpIntegra, TpcnIndicadorProcesso, TpcnFormaPagamento, TpcnBandeiraCartao, TpcnTpEvento,
          TpcnTipoAutor, TAutorizacao, TLayOut, TtpNFDebito, TtpNFCredito, TtpEnteGov, TtpOperGov,
          TtpCredPresIBSZFM, TindBemMovelUsado, TindDoacao, TtpALCZFMCBS, TindDeduzDeson,
          TmotRedAdRem>;

// Values whose text form deliberately reads back as another value (or not at
// all); each is checked on its own below.
bool IdaEVoltaEspecial(std::string_view tipo, std::string_view valor) {
  static const std::set<std::pair<std::string, std::string>> especiais = {
      {"TpcnCSTIcms", "cstPart10"},    {"TpcnCSTIcms", "cstPart90"},
      {"TpcnCSTIcms", "cstPart20"},    {"TpcnCSTIcms", "cstRep41"},
      {"TpcnCSTIcms", "cstRep60"},     {"TpcnCSTIcms", "cstICMSOutraUF"},
      {"TpcnCSOSNIcms", "csosnVazio"}, {"TLayOut", "LayNFeCCe"},
      {"TLayOut", "LayNFeEvento"}};
  return especiais.count({std::string(tipo), std::string(valor)}) > 0;
}

template <typename E>
void VerificarIdaEVolta() {
  SCOPED_TRACE(std::string(TEnumInfo<E>::NomeTipo));
  for (int i = 0; i < EnumCount<E>; ++i) {
    const auto valor = static_cast<E>(i);
    const auto nome = EnumName(valor);
    SCOPED_TRACE(std::string(nome));
    // Every declared value has a row in its text table.
    bool temLinha = false;
    for (const auto &linha : TEnumInfo<E>::TabelaTexto()) temLinha |= linha.Valor == valor;
    EXPECT_TRUE(temLinha);
    if (IdaEVoltaEspecial(TEnumInfo<E>::NomeTipo, nome)) continue;
    if constexpr (std::is_same_v<E, TpcnTpEvento>) {
      continue;  // the NF-e reading knows only NF-e events; see the event tests
    } else {
      bool ok = false;
      EXPECT_EQ(StrToEnum<E>(ok, EnumToStr(valor)), valor) << '"' << EnumToStr(valor) << '"';
      EXPECT_TRUE(ok);
    }
  }
}

template <typename E>
void VerificarTextoDesconhecido() {
  SCOPED_TRACE(std::string(TEnumInfo<E>::NomeTipo));
  for (std::string_view desconhecido : {"\x01", "?", "zz9", " 1 "}) {
    bool ok = true;
    EXPECT_EQ(StrToEnum<E>(ok, desconhecido), TEnumInfo<E>::TabelaLeitura().front().Valor);
    EXPECT_FALSE(ok) << desconhecido;
  }
}

template <typename... E>
void IdaEVoltaDeTodas(Lista<E...>) {
  (VerificarIdaEVolta<E>(), ...);
  (VerificarTextoDesconhecido<E>(), ...);
}

}  // namespace

TEST(Enums, EveryValueRoundTripsThroughItsText) {
  IdaEVoltaDeTodas(EnumsComLeitura{});
}

TEST(Enums, UnknownTextReadsAsTheFirstRowWhichIsTheFirstValueSaveFourTables) {
  bool ok = true;
  EXPECT_EQ(StrToEnum<TpcnTipoAmbiente>(ok, "7"), taProducao);
  EXPECT_FALSE(ok);
  EXPECT_EQ(StrToEnum<TpcnTipoAmbiente>(ok, " 1"), taProducao);  // never trimmed
  EXPECT_FALSE(ok);
  EXPECT_EQ(StrToEnum<TpcnCSTIcms>(ok, "99"), cstVazio);
  EXPECT_FALSE(ok);
  EXPECT_EQ(StrToEnum<TpcnCRT>(ok, "5"), crtRegimeNormal);
  EXPECT_FALSE(ok);
  EXPECT_EQ(StrToEnum<TpcnIndicadorTotal>(ok, ""), itNaoSomaTotalNFe);
  EXPECT_FALSE(ok);
  EXPECT_EQ(StrToEnum<TpcnRegTribISSQN>(ok, "X"), RTISSNenhum);
  EXPECT_FALSE(ok);
  EXPECT_EQ(StrToTpEventoNFe(ok, "110113"), teNaoMapeado);
  EXPECT_FALSE(ok);
  // The one-argument form reads the same way.
  EXPECT_EQ(StrToEnum<TpcnTipoEmissao>("9"), teOffLine);
  EXPECT_EQ(StrToEnum<TpcnTipoEmissao>("0"), teNormal);
}

TEST(Enums, ReadingIgnoresLetterCase) {
  bool ok = false;
  EXPECT_EQ(StrToEnum<TpcnCSTIcms>(ok, "sn"), cstICMSSN);
  EXPECT_TRUE(ok);
  EXPECT_EQ(StrToEnum<TpcnECFModRef>(ok, "2b"), ECFModRef2B);
  EXPECT_TRUE(ok);
  EXPECT_EQ(StrToEnum<TpcnIndEscala>(ok, "s"), ieRelevante);
  EXPECT_TRUE(ok);
  EXPECT_EQ(StrToEnum<TpcnCSTIcms>(ok, "10PART"), cstPart10);
  EXPECT_TRUE(ok);
  EXPECT_EQ(ServicoToLayOut(ok, "nfeautorizacao"), LayNfeAutorizacao);
  EXPECT_TRUE(ok);
}

TEST(Enums, IcmsSituationCodeWritesPlainCodesAndReadsVariantsByTheirOwnTexts) {
  struct Caso {
    TpcnCSTIcms valor;
    const char *texto;    // text form
    const char *leitura;  // text that reads back as the value
  };
  const Caso casos[] = {
      {cstVazio, "", ""},        {cst00, "00", "00"},         {cst10, "10", "10"},
      {cst45, "45", "45"},       {cst90, "90", "90"},         {cstICMSOutraUF, "90", "91"},
      {cstICMSSN, "SN", "SN"},   {cstPart10, "10", "10part"}, {cstPart90, "90", "90part"},
      {cstRep41, "41", "41rep"}, {cstRep60, "60", "60rep"},   {cstPart20, "20", "20part"}};
  for (const auto &c : casos) {
    SCOPED_TRACE(std::string(EnumName(c.valor)));
    EXPECT_EQ(EnumToStr(c.valor), c.texto);
    bool ok = false;
    EXPECT_EQ(StrToEnum<TpcnCSTIcms>(ok, c.leitura), c.valor);
    EXPECT_TRUE(ok);
  }
  bool ok = false;
  EXPECT_EQ(StrToEnum<TpcnCSTIcms>(ok, "41"), cst41);
  EXPECT_EQ(StrToEnum<TpcnCSTIcms>(ok, "60"), cst60);
  EXPECT_EQ(StrToEnum<TpcnCSTIcms>(ok, ""), cstVazio);
  EXPECT_TRUE(ok);
  // Declaration positions matter to the ordinal-indexed users.
  EXPECT_EQ(static_cast<int>(cst90), 13);
  EXPECT_EQ(static_cast<int>(cstVazio), 17);
  EXPECT_EQ(static_cast<int>(cstRep60), 20);
  EXPECT_EQ(EnumCount<TpcnCSTIcms>, 26);
}

TEST(Enums, CrtHasTwoRowsForTheNormalRegime) {
  EXPECT_EQ(EnumToStr(crtRegimeNormal), "3");
  EXPECT_EQ(EnumToStr(crtSimplesNacional), "1");
  bool ok = false;
  EXPECT_EQ(StrToEnum<TpcnCRT>(ok, ""), crtRegimeNormal);
  EXPECT_TRUE(ok);
  for (int i = 0; i < EnumCount<TpcnCRT>; ++i) EXPECT_NE(EnumToStr(static_cast<TpcnCRT>(i)), "");
}

TEST(Enums, CsosnWritesZeroForEmptyButReadsOnlyEmpty) {
  EXPECT_EQ(EnumToStr(csosnVazio), "0");
  EXPECT_EQ(EnumToStr(csosn101), "101");
  bool ok = true;
  EXPECT_EQ(StrToEnum<TpcnCSOSNIcms>(ok, "0"), csosnVazio);
  EXPECT_FALSE(ok);
  EXPECT_EQ(StrToEnum<TpcnCSOSNIcms>(ok, ""), csosnVazio);
  EXPECT_TRUE(ok);
  EXPECT_EQ(StrToEnum<TpcnCSOSNIcms>(ok, "102"), csosn102);
  EXPECT_TRUE(ok);
}

TEST(Enums, TablesWhoseOrderDiffersFromDeclaration) {
  // itSomaTotalNFe is declared first, but the table starts with "0".
  EXPECT_EQ(static_cast<int>(itSomaTotalNFe), 0);
  EXPECT_EQ(EnumToStr(itSomaTotalNFe), "1");
  EXPECT_EQ(EnumToStr(itNaoSomaTotalNFe), "0");
  EXPECT_EQ(EnumToStr(RTISSNenhum), "0");
  EXPECT_EQ(EnumToStr(RTISSMicroempresaMunicipal), "1");
  EXPECT_EQ(EnumToStr(RTISSMEEPP), "6");
  EXPECT_EQ(static_cast<int>(RTISSNenhum), 6);
  // IPI situation codes are declared out of numeric order.
  EXPECT_EQ(static_cast<int>(ipi99), 3);
  EXPECT_EQ(static_cast<int>(ipi01), 4);
  EXPECT_EQ(EnumToStr(ipi49), "49");
  EXPECT_EQ(EnumToStr(toOutros), "0");
}

TEST(Enums, SpotChecksOfTheCodeTables) {
  EXPECT_EQ(EnumToStr(moNFCe), "65");
  EXPECT_EQ(EnumToStr(teOffLine), "9");
  EXPECT_EQ(EnumToStr(taHomologacao), "2");
  EXPECT_EQ(EnumToStr(pcOutros), "9");
  EXPECT_EQ(EnumToStr(iiSemOperacao), "");
  EXPECT_EQ(EnumToStr(ipNenhum), "");
  EXPECT_EQ(EnumToStr(inNaoContribuinte), "9");
  EXPECT_EQ(EnumToStr(tvPorReboque), "13");
  EXPECT_EQ(EnumToStr(oeNacionalConteudoImportacaoSuperior70), "8");
  EXPECT_EQ(EnumToStr(dbiNenhum), "");
  EXPECT_EQ(EnumToStr(dbisValordaOperacao), "6");
  EXPECT_EQ(EnumToStr(mdiOlimpiadaRio2016), "16");
  EXPECT_EQ(EnumToStr(mdiSolicitadoFisco), "90");
  EXPECT_EQ(EnumToStr(pis01), "01");
  EXPECT_EQ(EnumToStr(pis99), "99");
  EXPECT_EQ(EnumToStr(cof75), "75");
  EXPECT_EQ(EnumToStr(ISSQNcSitTribISENTA), "I");
  EXPECT_EQ(EnumToStr(iiExigSuspProcessoAdm), "7");
  EXPECT_EQ(EnumToStr(mfSemFrete), "9");
  EXPECT_EQ(EnumToStr(tiNaoInformado), "");
  EXPECT_EQ(EnumToStr(fpPagamentoInstantaneo), "17");
  EXPECT_EQ(EnumToStr(fpRegimeEspecial), "98");
  EXPECT_EQ(EnumToStr(taFisco), "5");
  EXPECT_EQ(EnumToStr(taPermite), "1");
  EXPECT_EQ(EnumName(taHomologacao), "taHomologacao");
  EXPECT_EQ(EnumName(static_cast<TpcnTipoAmbiente>(7)), "");
  EXPECT_EQ(EnumToStr(static_cast<TpcnTipoAmbiente>(7)), "");
  EXPECT_EQ(EnumCount<TpcnCstPis>, 33);
  EXPECT_EQ(EnumCount<TpcnCstCofins>, 33);
  EXPECT_EQ(EnumCount<TpcnFormaPagamento>, 18);
  EXPECT_EQ(EnumCount<TpcnTipoCampo>, 19);
  EXPECT_EQ(EnumCount<TStatusFiscalNFe>, 17);
  EXPECT_EQ(EnumName(tcNumStr), "tcNumStr");
  EXPECT_EQ(EnumName(stEnvioWebService), "stEnvioWebService");
}

TEST(Enums, CardBrandCodesFollowThePositionExceptTheLast) {
  ASSERT_EQ(EnumCount<TpcnBandeiraCartao>, 28);
  for (int i = 0; i < 27; ++i) {
    const auto b = static_cast<TpcnBandeiraCartao>(i);
    const std::string esperado = (i + 1 < 10 ? "0" : "") + std::to_string(i + 1);
    EXPECT_EQ(EnumToStr(b), esperado) << EnumName(b);
    EXPECT_FALSE(DescricaoBandeiraCartao(b).empty()) << EnumName(b);
  }
  EXPECT_EQ(EnumToStr(bcOutros), "99");
  EXPECT_EQ(DescricaoBandeiraCartao(bcDinersClub), "Diners Club");
  EXPECT_EQ(DescricaoBandeiraCartao(bcOutros), "Outros");
}

TEST(Enums, PrintedDescriptions) {
  EXPECT_EQ(DescricaoFormaPagamento(fpCartaoCredito), "Cartão de Crédito");
  EXPECT_EQ(DescricaoFormaPagamento(fpDepositoBancario), "Deposito Bancário");
  EXPECT_EQ(DescricaoFormaPagamento(fpPagamentoInstantaneo), "Pagamento Instantâneo (PIX)");
  EXPECT_EQ(DescricaoFormaPagamento(fpOutro), "Outro");
  for (int i = 0; i < EnumCount<TpcnFormaPagamento>; ++i)
    EXPECT_FALSE(DescricaoFormaPagamento(static_cast<TpcnFormaPagamento>(i)).empty());
  EXPECT_EQ(DescricaoFormaPagamento(static_cast<TpcnFormaPagamento>(99)), "");
  EXPECT_EQ(DescricaoIndicadorProcesso(ipJusticaFederal), "JUSTIÇA FEDERAL");
  EXPECT_EQ(DescricaoIndicadorProcesso(ipSecexRFB), "SECEX / RFB");
  EXPECT_EQ(DescricaoIndicadorProcesso(ipOutros), "OUTROS");
  EXPECT_EQ(DescricaoIndicadorProcesso(ipCONFAZ), "CONFAZ");
}

TEST(Enums, FederativeUnits) {
  EXPECT_EQ(UFtoCUF("SP"), 35);
  EXPECT_EQ(UFtoCUF("MT"), 51);
  EXPECT_EQ(UFtoCUF("sp"), -1);
  EXPECT_EQ(UFtoCUF(""), -1);
  EXPECT_EQ(CUFtoUF(43), "RS");
  EXPECT_EQ(CUFtoUF(99), "");
  ASSERT_EQ(TabelaUF().size(), 27u);
  EXPECT_EQ(TabelaUF().front().Sigla, "AC");
  EXPECT_EQ(TabelaUF().back().Sigla, "TO");
  std::set<int> codigos;
  for (const auto &u : TabelaUF()) {
    EXPECT_EQ(CUFtoUF(UFtoCUF(u.Sigla)), u.Sigla);
    codigos.insert(u.Codigo);
  }
  EXPECT_EQ(codigos.size(), 27u);
}

TEST(Enums, EventCodesFolderNamesAndNFeReading) {
  ASSERT_EQ(EnumCount<TpcnTpEvento>, 69);
  EXPECT_EQ(TpEventoToStr(teCancelamento), "110111");
  EXPECT_EQ(EnumToStr(teCancelamento), "110111");
  EXPECT_EQ(TpEventoToStr(teNaoMapeado), "-99999");
  EXPECT_EQ(TpEventoToStr(static_cast<TpcnTpEvento>(69)), "");
  bool ok = false;
  EXPECT_EQ(StrToTpEventoNFe(ok, "110111"), teCancelamento);
  EXPECT_TRUE(ok);
  EXPECT_EQ(StrToTpEventoNFe(ok, "110112"), teCancSubst);  // not MDF-e's encerramento
  EXPECT_TRUE(ok);
  TStrToTpEvento leitura = &StrToTpEventoNFe;
  EXPECT_EQ(leitura(ok, "210200"), teManifDestConfirmacao);

  // Each NF-e reading row reads as its value, whose code is the row's text.
  for (const auto &linha : TEnumInfo<TpcnTpEvento>::TabelaLeitura()) {
    EXPECT_EQ(StrToTpEventoNFe(ok, linha.Texto), linha.Valor) << linha.Texto;
    EXPECT_EQ(TpEventoToStr(linha.Valor), linha.Texto) << EnumName(linha.Valor);
  }
  EXPECT_EQ(TEnumInfo<TpcnTpEvento>::TabelaLeitura().size(), 29u);
  for (int i = 0; i < EnumCount<TpcnTpEvento>; ++i)
    EXPECT_EQ(TpEventoToStr(static_cast<TpcnTpEvento>(i)).size(), 6u)
        << EnumName(static_cast<TpcnTpEvento>(i));

  // Folder names: the value name without "te", first letter up, save the
  // table's own spellings and the seven types without a folder.
  const std::set<std::string> semPasta = {"teComprEntrega",     "teCancComprEntrega",
                                          "teInclusaoDFe",      "teAutorizadoSubstituicao",
                                          "teAutorizadoAjuste", "teLiberacaoPrazoCancelado",
                                          "tePagamentoOperacao"};
  int comPasta = 0;
  for (int i = 0; i < EnumCount<TpcnTpEvento>; ++i) {
    const auto tipo = static_cast<TpcnTpEvento>(i);
    const std::string nome(EnumName(tipo));
    std::string esperado;
    if (nome == "teCancSubst")
      esperado = "CancelamentoPorSubstituicao";
    else if (nome == "teComprEntregaNFe" || nome == "teComprEntregaCTe")
      esperado = nome;
    else if (!semPasta.count(nome)) {
      esperado = nome.substr(2);
      esperado[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(esperado[0])));
    }
    EXPECT_EQ(TpEventoToNomePasta(tipo), esperado) << nome;
    comPasta += esperado.empty() ? 0 : 1;
  }
  EXPECT_EQ(comPasta, 62);
  EXPECT_EQ(TpEventoToNomePasta(teEPEC), "EPEC");
  EXPECT_EQ(TpEventoToNomePasta(teautorizadoRedespIntermed), "AutorizadoRedespIntermed");
  EXPECT_EQ(TpEventoToNomePasta(teComprEntrega), "");
}

TEST(Enums, LayoutsServicesAndSchemas) {
  EXPECT_EQ(LayOutToServico(LayNfeConsulta), "NfeConsultaProtocolo");
  EXPECT_EQ(LayOutToServico(LayNFeCCe), "RecepcaoEvento");
  EXPECT_EQ(LayOutToServico(LayDistDFeInt), "NFeDistribuicaoDFe");
  bool ok = false;
  EXPECT_EQ(ServicoToLayOut(ok, "RecepcaoEvento"), LayNFeEventoAN);
  EXPECT_TRUE(ok);
  EXPECT_EQ(ServicoToLayOut(ok, "Inexistente"), LayNfeRecepcao);
  EXPECT_FALSE(ok);

  struct Caso {
    TLayOut layout;
    TSchemaNFe schema;
    const char *nome;
  };
  const Caso casos[] = {{LayNfeRecepcao, schNfe, "Nfe"},
                        {LayNfeRetRecepcao, schconsReciNFe, "consReciNFe"},
                        {LayNfeCancelamento, schcancNFe, "cancNFe"},
                        {LayNfeInutilizacao, schInutNFe, "InutNFe"},
                        {LayNfeConsulta, schconsSitNFe, "consSitNFe"},
                        {LayNfeStatusServico, schconsStatServ, "consStatServ"},
                        {LayNfeCadastro, schconsCad, "consCad"},
                        {LayNFeCCe, schenvEvento, "envEvento"},
                        {LayNFeEvento, schenvEvento, "envEvento"},
                        {LayNFeEventoAN, schenvEvento, "envEvento"},
                        {LayNFeConsNFeDest, schconsNFeDest, "consNFeDest"},
                        {LayNFeDownloadNFe, schdownloadNFe, "downloadNFe"},
                        {LayNfeAutorizacao, schNfe, "Nfe"},
                        {LayNfeRetAutorizacao, schretEnviNFe, "retEnviNFe"},
                        {LayAdministrarCSCNFCe, schadmCscNFCe, "admCscNFCe"},
                        {LayDistDFeInt, schdistDFeInt, "distDFeInt"},
                        {LayNFCeEPEC, scheventoEPEC, "eventoEPEC"}};
  for (const auto &c : casos) {
    EXPECT_EQ(LayOutToSchema(c.layout), c.schema) << EnumName(c.layout);
    EXPECT_EQ(SchemaNFeToStr(c.schema), c.nome);
  }
  EXPECT_EQ(LayOutToSchema(static_cast<TLayOut>(40)), schErro);

  ASSERT_EQ(EnumCount<TSchemaNFe>, 31);
  for (int i = 0; i < EnumCount<TSchemaNFe>; ++i) {
    const auto s = static_cast<TSchemaNFe>(i);
    EXPECT_EQ(SchemaNFeToStr(s), EnumName(s).substr(3));
  }
  EXPECT_EQ(SchemaNFeToStr(schErro), "Erro");
  EXPECT_EQ(SchemaEventoToStr(schErro), "");
  EXPECT_EQ(SchemaEventoToStr(schcancNFe), "e110111");
  EXPECT_EQ(SchemaEventoToStr(schEnvCCe), "e110110");
  EXPECT_EQ(SchemaEventoToStr(schAtorInteressadoNFe), "e110150");
  EXPECT_EQ(SchemaEventoToStr(schNfe), "");
}

TEST(Enums, DocumentModelAndVersions) {
  EXPECT_EQ(ModeloDFToStr(moNFe), "55");
  bool ok = false;
  EXPECT_EQ(StrToModeloDF(ok, "65"), moNFCe);
  EXPECT_TRUE(ok);
  EXPECT_EQ(ModeloDFToPrefixo(moNFCe), "NFCe");
  EXPECT_EQ(ModeloDFToPrefixo(moNFe), "NFe");

  EXPECT_EQ(VersaoDFToStr(ve400), "4.00");
  EXPECT_EQ(VersaoDFToStr(ve310), "3.10");
  EXPECT_DOUBLE_EQ(VersaoDFToDbl(ve200), 2.0);
  EXPECT_DOUBLE_EQ(VersaoDFToDbl(ve310), 3.1);
  EXPECT_DOUBLE_EQ(VersaoDFToDbl(ve400), 4.0);
  EXPECT_DOUBLE_EQ(VersaoDFToDbl(static_cast<TpcnVersaoDF>(9)), 0.0);
  struct Caso {
    double numero;
    TpcnVersaoDF versao;
  };
  for (const Caso c : {Caso{1.0, ve200}, Caso{2.99, ve200}, Caso{3.0, ve300}, Caso{3.09, ve300},
                       Caso{3.1, ve310}, Caso{3.99, ve310}, Caso{4.0, ve400}, Caso{5.0, ve400}}) {
    ok = false;
    EXPECT_EQ(DblToVersaoDF(ok, c.numero), c.versao) << c.numero;
    EXPECT_TRUE(ok);
  }
  for (int i = 0; i < EnumCount<TpcnVersaoDF>; ++i) {
    const auto v = static_cast<TpcnVersaoDF>(i);
    EXPECT_EQ(DblToVersaoDF(ok, VersaoDFToDbl(v)), v);
  }

  EXPECT_EQ(VersaoQrCodeToStr(veqr000), "0");
  EXPECT_EQ(VersaoQrCodeToStr(veqr200), "2");
  EXPECT_EQ(VersaoQrCodeToStr(veqr300), "3");
  EXPECT_DOUBLE_EQ(VersaoQrCodeToDbl(veqr000), 0.0);
  EXPECT_DOUBLE_EQ(VersaoQrCodeToDbl(veqr100), 1.0);
  EXPECT_DOUBLE_EQ(VersaoQrCodeToDbl(veqr200), 2.0);
  EXPECT_DOUBLE_EQ(VersaoQrCodeToDbl(veqr300), 3.0);
  EXPECT_EQ(static_cast<int>(veqr300), 3);
}

TEST(Enums, IcmsGroupNaming) {
  struct CasoCST {
    TpcnCSTIcms cst;
    const char *sufixo;
  };
  for (const auto &c :
       {CasoCST{cst00, "02"},     CasoCST{cst10, "03"},        CasoCST{cst20, "04"},
        CasoCST{cst30, "05"},     CasoCST{cst40, "06"},        CasoCST{cst41, "06"},
        CasoCST{cst50, "06"},     CasoCST{cst51, "07"},        CasoCST{cst60, "08"},
        CasoCST{cst70, "09"},     CasoCST{cst80, "10"},        CasoCST{cst81, "11"},
        CasoCST{cst90, "12"},     CasoCST{cstPart10, "10a"},   CasoCST{cstPart90, "10a"},
        CasoCST{cstRep41, "10b"}, CasoCST{cstRep60, "10b"},    CasoCST{cst45, ""},
        CasoCST{cstVazio, ""},    CasoCST{cstICMSOutraUF, ""}, CasoCST{cstICMSSN, ""},
        CasoCST{cstPart20, "10a"}})
    EXPECT_EQ(SufixoIdCSTIcms(c.cst), c.sufixo) << EnumName(c.cst);

  struct CasoCSOSN {
    TpcnCSOSNIcms csosn;
    const char *grupo;
    const char *id;
  };
  for (const auto &c : {CasoCSOSN{csosn101, "101", "10c"}, CasoCSOSN{csosn102, "102", "10d"},
                        CasoCSOSN{csosn103, "102", "10d"}, CasoCSOSN{csosn300, "102", "10d"},
                        CasoCSOSN{csosn400, "102", "10d"}, CasoCSOSN{csosn201, "201", "10e"},
                        CasoCSOSN{csosn202, "202", "10f"}, CasoCSOSN{csosn203, "202", "10f"},
                        CasoCSOSN{csosn500, "500", "10g"}, CasoCSOSN{csosn900, "900", "10h"},
                        CasoCSOSN{csosnVazio, "", ""}}) {
    EXPECT_EQ(SufixoGrupoCSOSN(c.csosn), c.grupo) << EnumName(c.csosn);
    EXPECT_EQ(SufixoIdCSOSN(c.csosn), c.id) << EnumName(c.csosn);
  }
}

TEST(Enums, ExplicitTablesFollowTheSameRules) {
  // Last matching row wins in both directions; no row gives "".
  constexpr TEnumRow<TpcnTipoAmbiente> tabela[] = {
      {"P", taProducao}, {"H", taHomologacao}, {"X", taProducao}};
  EXPECT_EQ(EnumParaTexto<TpcnTipoAmbiente>(taProducao, tabela), "X");
  bool ok = false;
  EXPECT_EQ(TextoParaEnum<TpcnTipoAmbiente>(ok, "h", tabela), taHomologacao);
  EXPECT_TRUE(ok);
  EXPECT_EQ(TextoParaEnum<TpcnTipoAmbiente>(ok, "?", tabela), taProducao);
  EXPECT_FALSE(ok);
  constexpr TEnumRow<TpcnTipoAmbiente> soHomologacao[] = {{"H", taHomologacao}};
  EXPECT_EQ(EnumParaTexto<TpcnTipoAmbiente>(taProducao, soHomologacao), "");
  EXPECT_EQ(TextoParaEnum<TpcnTipoAmbiente>(ok, "?", soHomologacao), taHomologacao);
  EXPECT_FALSE(ok);
  // Usable at compile time.
  static_assert(StrToEnum<TpcnModeloDF>("65") == moNFCe);
}
