// The writer's item taxes: every ICMS variant, the interstate share, IPI,
// II, PIS, COFINS and their substitution groups, ISSQN.

#include <gtest/gtest.h>

#include <functional>

#include "NFeWSchemaTeste.h"
#include "NFeWTestUtil.h"
#include "nfe/xml/NFeR.h"

using namespace nfewteste;

namespace {

using NFeWImpostos = TTesteEscritor;

// One row of the ICMS table: the issuer's CRT, a function that fills a blank TICMS, and the exact
// ICMS group expected in item 0.
struct CasoICMS {
  const char *Nome;
  TpcnCRT CRT;
  std::function<void(TICMS &)> Preencher;
  // Compared as one string, so element order and the number of decimals are part of the
  // expectation.
  std::string Esperado;  // the whole ICMS group of the item
  // When false, the schema step is skipped, but the text and the read-back are still checked.
  bool Schema = true;    // the group is one the official schema accepts
  // Copied into ForcarGerarTagRejeicao938 of both writers; only the forced CST 60 row sets
  // fgtSempre.
  TForcarGeracaoTag Regra938 = fgtNunca;
  // Passed to SchemaDoPacote; the two rows set to PL010e validate against that package instead.
  const char *Pacote = PL009p;  // the package that has the variant
};

// The first item of the model-55 test note with the ICMS of the case; the
// note is then validated against the schema when the variant exists there.
TEST_F(NFeWImpostos, VariantesDoICMS) {
  // The TICMS is reset before each case, so the origin stays 0 and every expected group begins
  // with this text.
  const std::string orig0 = "<orig>0</orig>";
  const std::vector<CasoICMS> casos = {
      {"00 sem FCP", crtRegimeNormal,
       [](TICMS &i) {
         // 18% of a base of 100 gives vICMS 18. Rates are expected with four decimals and values
         // with two.
         i.CST = cst00;
         i.modBC = dbiValorOperacao;
         i.vBC = 100;
         i.pICMS = 18;
         i.vICMS = 18;
       },
       "<ICMS><ICMS00>" + orig0 +
           "<CST>00</CST><modBC>3</modBC><vBC>100.00</vBC><pICMS>18.0000</pICMS>"
           "<vICMS>18.00</vICMS></ICMS00></ICMS>"},
      {"00 com FCP", crtRegimeNormal,
       [](TICMS &i) {
         i.CST = cst00;
         i.modBC = dbiValorOperacao;
         i.vBC = 100;
         i.pICMS = 18;
         i.vICMS = 18;
         // FCP without vBCFCP: only pFCP and vFCP follow vICMS in the expected group.
         i.pFCP = 2;
         i.vFCP = 2;
       },
       "<ICMS><ICMS00>" + orig0 +
           "<CST>00</CST><modBC>3</modBC><vBC>100.00</vBC><pICMS>18.0000</pICMS>"
           "<vICMS>18.00</vICMS><pFCP>2.0000</pFCP><vFCP>2.00</vFCP></ICMS00></ICMS>"},
      {"10 com FCP, FCP-ST e desoneracao ST", crtRegimeNormal,
       [](TICMS &i) {
         i.CST = cst10;
         i.modBC = dbiValorOperacao;
         i.vBC = 100;
         i.pICMS = 12;
         i.vICMS = 12;
         i.vBCFCP = 100;
         i.pFCP = 2;
         i.vFCP = 2;
         i.modBCST = dbisMargemValorAgregado;
         i.pMVAST = 40;
         i.vBCST = 140;
         i.pICMSST = 18;
         // 140 × 18% = 25.20, less the own 12.00, leaves the 13.20 of ST. The 40% margin on a base
         // of 100 gives the vBCST of 140.
         i.vICMSST = M("13.20");
         i.vBCFCPST = 140;
         i.pFCPST = 2;
         // 140 × 2% = 2.80 of FCP-ST.
         i.vFCPST = M("2.80");
         i.vICMSSTDeson = 5;
         i.motDesICMSST = mdiOutros;
       },
       "<ICMS><ICMS10>" + orig0 +
           "<CST>10</CST><modBC>3</modBC><vBC>100.00</vBC><pICMS>12.0000</pICMS>"
           "<vICMS>12.00</vICMS><vBCFCP>100.00</vBCFCP><pFCP>2.0000</pFCP><vFCP>2.00</vFCP>"
           "<modBCST>4</modBCST><pMVAST>40.0000</pMVAST><vBCST>140.00</vBCST>"
           "<pICMSST>18.0000</pICMSST><vICMSST>13.20</vICMSST><vBCFCPST>140.00</vBCFCPST>"
           "<pFCPST>2.0000</pFCPST><vFCPST>2.80</vFCPST><vICMSSTDeson>5.00</vICMSSTDeson>"
           "<motDesICMSST>9</motDesICMSST></ICMS10></ICMS>"},
      {"partilha 10", crtRegimeNormal,
       [](TICMS &i) {
         // cstPart10 writes an ICMSPart group with CST 10. Here pRedBC 10 is expected as 10.00
         // (two decimals), whereas ICMS70 writes 10.0000; pBCOp takes four.
         i.CST = cstPart10;
         i.modBC = dbiValorOperacao;
         i.vBC = 100;
         i.pRedBC = 10;
         i.pICMS = 12;
         i.vICMS = 12;
         i.modBCST = dbisMargemValorAgregado;
         i.vBCST = 140;
         i.pICMSST = 18;
         i.vICMSST = M("13.20");
         i.pBCOp = 100;
         i.UFST = "RJ";
       },
       "<ICMS><ICMSPart>" + orig0 +
           "<CST>10</CST><modBC>3</modBC><vBC>100.00</vBC><pRedBC>10.00</pRedBC>"
           "<pICMS>12.0000</pICMS><vICMS>12.00</vICMS><modBCST>4</modBCST><vBCST>140.00</vBCST>"
           "<pICMSST>18.0000</pICMSST><vICMSST>13.20</vICMSST><pBCOp>100.0000</pBCOp>"
           "<UFST>RJ</UFST></ICMSPart></ICMS>"},
      {"20 com desoneracao", crtRegimeNormal,
       [](TICMS &i) {
         i.CST = cst20;
         i.modBC = dbiValorOperacao;
         // 100 reduced by 33.33% gives the base 66.67, and 66.67 × 18% = 12.00. The vICMSDeson of
         // 6 is the 18 a full base would give, minus those 12.
         i.pRedBC = M("33.33");
         i.vBC = M("66.67");
         i.pICMS = 18;
         i.vICMS = 12;
         i.vICMSDeson = 6;
         i.motDesICMS = mdiOutros;
       },
       "<ICMS><ICMS20>" + orig0 +
           "<CST>20</CST><modBC>3</modBC><pRedBC>33.3300</pRedBC><vBC>66.67</vBC>"
           "<pICMS>18.0000</pICMS><vICMS>12.00</vICMS><vICMSDeson>6.00</vICMSDeson>"
           "<motDesICMS>9</motDesICMS></ICMS20></ICMS>"},
      {"30", crtRegimeNormal,
       [](TICMS &i) {
         i.CST = cst30;
         i.modBCST = dbisMargemValorAgregado;
         i.vBCST = 140;
         i.pICMSST = 18;
         // With no own ICMS, 140 × 18% = 25.20 is the whole ST value.
         i.vICMSST = M("25.20");
       },
       "<ICMS><ICMS30>" + orig0 +
           "<CST>30</CST><modBCST>4</modBCST><vBCST>140.00</vBCST><pICMSST>18.0000</pICMSST>"
           "<vICMSST>25.20</vICMSST></ICMS30></ICMS>"},
      {"40 sem desoneracao", crtRegimeNormal, [](TICMS &i) { i.CST = cst40; },
       "<ICMS><ICMS40>" + orig0 + "<CST>40</CST></ICMS40></ICMS>"},
      {"41 com desoneracao", crtRegimeNormal,
       [](TICMS &i) {
         // CST 41 shares the ICMS40 group, and mdiSuframa is written as 7.
         i.CST = cst41;
         i.vICMSDeson = 7;
         i.motDesICMS = mdiSuframa;
       },
       "<ICMS><ICMS40>" + orig0 +
           "<CST>41</CST><vICMSDeson>7.00</vICMSDeson><motDesICMS>7</motDesICMS></ICMS40></ICMS>"},
      {"51 diferimento", crtRegimeNormal,
       [](TICMS &i) {
         i.CST = cst51;
         i.modBC = dbiValorOperacao;
         i.pRedBC = 0;
         i.vBC = 100;
         i.pICMS = 18;
         // Of the 18 of the operation, a 33.33% deferral takes 6, leaving vICMS 12.
         i.vICMSOp = 18;
         i.pDif = M("33.33");
         i.vICMSDif = 6;
         i.vICMS = 12;
       },
       "<ICMS><ICMS51>" + orig0 +
           "<CST>51</CST><modBC>3</modBC><pRedBC>0.0000</pRedBC><vBC>100.00</vBC>"
           "<pICMS>18.0000</pICMS><vICMSOp>18.00</vICMSOp><pDif>33.3300</pDif>"
           "<vICMSDif>6.00</vICMSDif><vICMS>12.00</vICMS></ICMS51></ICMS>"},
      {"51 sem modalidade", crtRegimeNormal,
       [](TICMS &i) {
         i.CST = cst51;
         // Without a modality, modBC is left out, but every other ICMS51 element is still written
         // as zero.
         i.modBC = dbiNenhum;
       },
       "<ICMS><ICMS51>" + orig0 +
           "<CST>51</CST><pRedBC>0.0000</pRedBC><vBC>0.00</vBC><pICMS>0.0000</pICMS>"
           "<vICMSOp>0.00</vICMSOp><pDif>0.0000</pDif><vICMSDif>0.00</vICMSDif>"
           "<vICMS>0.00</vICMS></ICMS51></ICMS>"},
      {"60 sem retencao", crtRegimeNormal, [](TICMS &i) { i.CST = cst60; },
       "<ICMS><ICMS60>" + orig0 + "<CST>60</CST></ICMS60></ICMS>"},
      {"60 forcado pela rejeicao 938", crtRegimeNormal, [](TICMS &i) { i.CST = cst60; },
       "<ICMS><ICMS60>" + orig0 +
           "<CST>60</CST><vBCSTRet>0.00</vBCSTRet><pST>0.0000</pST>"
           "<vICMSSubstituto>0.00</vICMSSubstituto><vICMSSTRet>0.00</vICMSSTRet></ICMS60></ICMS>",
       true, fgtSempre},
      {"60 com retencao e efetivo", crtRegimeNormal,
       [](TICMS &i) {
         i.CST = cst60;
         i.vBCSTRet = 40;
         i.pST = 18;
         i.vICMSSTRet = M("7.20");
         // A zero pRedBCEfet is still written, as 0.0000, alongside the other effective values. 40
         // × 18% = 7.20 for both the retained and the effective ICMS.
         i.pRedBCEfet = 0;
         i.vBCEfet = 40;
         i.pICMSEfet = 18;
         i.vICMSEfet = M("7.20");
       },
       "<ICMS><ICMS60>" + orig0 +
           "<CST>60</CST><vBCSTRet>40.00</vBCSTRet><pST>18.0000</pST>"
           "<vICMSSTRet>7.20</vICMSSTRet><pRedBCEfet>0.0000</pRedBCEfet><vBCEfet>40.00</vBCEfet>"
           "<pICMSEfet>18.0000</pICMSEfet><vICMSEfet>7.20</vICMSEfet></ICMS60></ICMS>"},
      {"70", crtRegimeNormal,
       [](TICMS &i) {
         // 100 reduced by 10% gives the base 90, and 90 × 12% = 10.80. An ST base of 126 at 18%
         // gives 22.68; less the own 10.80, that leaves 11.88.
         i.CST = cst70;
         i.modBC = dbiValorOperacao;
         i.pRedBC = 10;
         i.vBC = 90;
         i.pICMS = 12;
         i.vICMS = M("10.80");
         i.modBCST = dbisMargemValorAgregado;
         i.vBCST = 126;
         i.pICMSST = 18;
         i.vICMSST = M("11.88");
       },
       "<ICMS><ICMS70>" + orig0 +
           "<CST>70</CST><modBC>3</modBC><pRedBC>10.0000</pRedBC><vBC>90.00</vBC>"
           "<pICMS>12.0000</pICMS><vICMS>10.80</vICMS><modBCST>4</modBCST><vBCST>126.00</vBCST>"
           "<pICMSST>18.0000</pICMSST><vICMSST>11.88</vICMSST></ICMS70></ICMS>"},
      {"90 sem valores", crtRegimeNormal, [](TICMS &i) { i.CST = cst90; },
       "<ICMS><ICMS90>" + orig0 + "<CST>90</CST></ICMS90></ICMS>"},
      {"90 com proprio e ST", crtRegimeNormal,
       [](TICMS &i) {
         i.CST = cst90;
         i.modBC = dbiValorOperacao;
         i.vBC = 50;
         i.pICMS = 12;
         i.vICMS = 6;
         i.modBCST = dbisMargemValorAgregado;
         // In ICMS90, pMVAST 30.5 is expected with two decimals (30.50), unlike the four in
         // ICMS10. 65 × 18% = 11.70, less the own 6, gives the 5.70 of ST.
         i.pMVAST = M("30.5");
         i.vBCST = 65;
         i.pICMSST = 18;
         i.vICMSST = M("5.70");
       },
       "<ICMS><ICMS90>" + orig0 +
           "<CST>90</CST><modBC>3</modBC><vBC>50.00</vBC><pICMS>12.0000</pICMS>"
           "<vICMS>6.00</vICMS><modBCST>4</modBCST><pMVAST>30.50</pMVAST><vBCST>65.00</vBCST>"
           "<pICMSST>18.0000</pICMSST><vICMSST>5.70</vICMSST></ICMS90></ICMS>"},
      {"partilha 90 sem valores", crtRegimeNormal,
       [](TICMS &i) {
         // Only the share fields are set, and the expected ICMSPart carries just CST, pBCOp and
         // UFST.
         i.CST = cstPart90;
         i.pBCOp = 100;
         i.UFST = "MG";
       },
       "<ICMS><ICMSPart>" + orig0 +
           "<CST>90</CST><pBCOp>100.0000</pBCOp><UFST>MG</UFST></ICMSPart></ICMS>",
       false},  // the schema wants the own and ST fields in ICMSPart
      {"partilha 90", crtRegimeNormal,
       [](TICMS &i) {
         i.CST = cstPart90;
         i.modBC = dbiValorOperacao;
         i.vBC = 100;
         i.pICMS = 12;
         i.vICMS = 12;
         i.modBCST = dbisMargemValorAgregado;
         i.vBCST = 140;
         i.pICMSST = 18;
         i.vICMSST = M("13.20");
         i.pBCOp = 100;
         i.UFST = "MG";
       },
       "<ICMS><ICMSPart>" + orig0 +
           "<CST>90</CST><modBC>3</modBC><vBC>100.00</vBC><pICMS>12.0000</pICMS>"
           "<vICMS>12.00</vICMS><modBCST>4</modBCST><vBCST>140.00</vBCST>"
           "<pICMSST>18.0000</pICMSST><vICMSST>13.20</vICMSST><pBCOp>100.0000</pBCOp>"
           "<UFST>MG</UFST></ICMSPart></ICMS>"},
      {"repasse 41", crtRegimeNormal,
       [](TICMS &i) {
         // cstRep41 writes the ICMSST group with CST 41 and the retained and destination values.
         i.CST = cstRep41;
         i.vBCSTRet = 100;
         i.vICMSSTRet = 18;
         i.vBCSTDest = 100;
         i.vICMSSTDest = 12;
       },
       "<ICMS><ICMSST>" + orig0 +
           "<CST>41</CST><vBCSTRet>100.00</vBCSTRet><vICMSSTRet>18.00</vICMSSTRet>"
           "<vBCSTDest>100.00</vBCSTDest><vICMSSTDest>12.00</vICMSSTDest></ICMSST></ICMS>"},
      {"repasse 60 com FCP retido", crtRegimeNormal,
       [](TICMS &i) {
         // cstRep60 also writes ICMSST; vBCSTDest and vICMSSTDest appear as 0.00 although they
         // were not set.
         i.CST = cstRep60;
         i.vBCSTRet = 100;
         i.pST = 18;
         i.vICMSSubstituto = 5;
         i.vICMSSTRet = 13;
         i.vBCFCPSTRet = 100;
         i.pFCPSTRet = 2;
         i.vFCPSTRet = 2;
       },
       "<ICMS><ICMSST>" + orig0 +
           "<CST>60</CST><vBCSTRet>100.00</vBCSTRet><pST>18.0000</pST>"
           "<vICMSSubstituto>5.00</vICMSSubstituto><vICMSSTRet>13.00</vICMSSTRet>"
           "<vBCFCPSTRet>100.00</vBCFCPSTRet><pFCPSTRet>2.0000</pFCPSTRet>"
           "<vFCPSTRet>2.00</vFCPSTRet><vBCSTDest>0.00</vBCSTDest><vICMSSTDest>0.00</vICMSSTDest>"
           "</ICMSST></ICMS>"},
      {"45 sem grupo proprio", crtRegimeNormal, [](TICMS &i) { i.CST = cst45; },
       "<ICMS><ICMS>" + orig0 + "<CST>45</CST></ICMS></ICMS>", false},
      {"excesso de receita usa CST", crtSimplesExcessoReceita,
       [](TICMS &i) {
         // Under crtSimplesExcessoReceita the CST is written and the CSOSN is ignored.
         i.CST = cst40;
         i.CSOSN = csosn102;
       },
       "<ICMS><ICMS40>" + orig0 + "<CST>40</CST></ICMS40></ICMS>"},
      {"SN 101", crtSimplesNacional,
       [](TICMS &i) {
         i.CSOSN = csosn101;
         i.pCredSN = M("2.56");
         i.vCredICMSSN = M("2.56");
       },
       "<ICMS><ICMSSN101>" + orig0 +
           "<CSOSN>101</CSOSN><pCredSN>2.5600</pCredSN><vCredICMSSN>2.56</vCredICMSSN>"
           "</ICMSSN101></ICMS>"},
      {"SN 102", crtSimplesNacional, [](TICMS &i) { i.CSOSN = csosn102; },
       "<ICMS><ICMSSN102>" + orig0 + "<CSOSN>102</CSOSN></ICMSSN102></ICMS>"},
      {"02 monofasico", crtRegimeNormal,
       [](TICMS &i) {
         // 1000 × 1.47 = 1470 of single-phase ICMS; the quantity is written with four decimals.
         i.CST = cst02;
         i.qBCMono = 1000;
         i.adRemICMS = M("1.4700");
         i.vICMSMono = 1470;
       },
       "<ICMS><ICMS02>" + orig0 +
           "<CST>02</CST><qBCMono>1000.0000</qBCMono><adRemICMS>1.4700</adRemICMS>"
           "<vICMSMono>1470.00</vICMSMono></ICMS02></ICMS>"},
      {"15 monofasico com retencao e reducao", crtRegimeNormal,
       [](TICMS &i) {
         // 100 × 1.47 = 147 and 100 × 1.12 = 112 retained. qBCMono stays zero and is not written,
         // pRedAdRem takes two decimals and mraTransporteColetivo is written as 1.
         i.CST = cst15;
         i.adRemICMS = M("1.47");
         i.vICMSMono = 147;
         i.qBCMonoReten = 100;
         i.adRemICMSReten = M("1.12");
         i.vICMSMonoReten = 112;
         i.pRedAdRem = 10;
         i.motRedAdRem = mraTransporteColetivo;
       },
       "<ICMS><ICMS15>" + orig0 +
           "<CST>15</CST><adRemICMS>1.4700</adRemICMS><vICMSMono>147.00</vICMSMono>"
           "<qBCMonoReten>100.0000</qBCMonoReten><adRemICMSReten>1.1200</adRemICMSReten>"
           "<vICMSMonoReten>112.00</vICMSMonoReten><pRedAdRem>10.00</pRedAdRem>"
           "<motRedAdRem>1</motRedAdRem></ICMS15></ICMS>"},
      {"53 monofasico diferido", crtRegimeNormal,
       [](TICMS &i) {
         // 100 × 1.47 = 147 for the operation; a 50% deferral splits it into 73.50 deferred and
         // 73.50 due, and qBCMonoDif 50 is half the quantity.
         i.CST = cst53;
         i.qBCMono = 100;
         i.adRemICMS = M("1.47");
         i.vICMSMonoOp = 147;
         i.pDif = 50;
         i.vICMSMonoDif = M("73.50");
         i.vICMSMono = M("73.50");
         i.qBCMonoDif = 50;
         i.adRemICMSDif = M("1.47");
       },
       "<ICMS><ICMS53>" + orig0 +
           "<CST>53</CST><qBCMono>100.0000</qBCMono><adRemICMS>1.4700</adRemICMS>"
           "<vICMSMonoOp>147.00</vICMSMonoOp><pDif>50.0000</pDif>"
           "<vICMSMonoDif>73.50</vICMSMonoDif><vICMSMono>73.50</vICMSMono>"
           "<qBCMonoDif>50.0000</qBCMonoDif><adRemICMSDif>1.4700</adRemICMSDif></ICMS53></ICMS>"},
      {"61 monofasico retido anteriormente", crtRegimeNormal,
       [](TICMS &i) {
         i.CST = cst61;
         // 40.123 is kept to four decimals as 40.1230, and 40.123 × 1.47 rounds to 58.98.
         i.qBCMonoRet = M("40.123");
         i.adRemICMSRet = M("1.47");
         i.vICMSMonoRet = M("58.98");
       },
       "<ICMS><ICMS61>" + orig0 +
           "<CST>61</CST><qBCMonoRet>40.1230</qBCMonoRet><adRemICMSRet>1.4700</adRemICMSRet>"
           "<vICMSMonoRet>58.98</vICMSMonoRet></ICMS61></ICMS>"},
      {"51 com beneficio na reducao da base", crtRegimeNormal,
       [](TICMS &i) {
         // cBenefRBC is expected right after pRedBC. 90 × 18% = 16.20, all of it deferred by pDif
         // 100, so vICMS, left unset, is written as 0.00.
         i.CST = cst51;
         i.modBC = dbiValorOperacao;
         i.pRedBC = 10;
         i.cBenefRBC = "SP810001";
         i.vBC = 90;
         i.pICMS = 18;
         i.vICMSOp = M("16.20");
         i.pDif = 100;
         i.vICMSDif = M("16.20");
       },
       "<ICMS><ICMS51>" + orig0 +
           "<CST>51</CST><modBC>3</modBC><pRedBC>10.0000</pRedBC><cBenefRBC>SP810001</cBenefRBC>"
           "<vBC>90.00</vBC><pICMS>18.0000</pICMS><vICMSOp>16.20</vICMSOp><pDif>100.0000</pDif>"
           "<vICMSDif>16.20</vICMSDif><vICMS>0.00</vICMS></ICMS51></ICMS>"},
      {"40 com desoneracao deduzida", crtRegimeNormal,
       [](TICMS &i) {
         // mdiTaxi and iddDeduz are both written as 1, and indDeduzDeson closes ICMS40.
         i.CST = cst40;
         i.vICMSDeson = 18;
         i.motDesICMS = mdiTaxi;
         i.indDeduzDeson = iddDeduz;
       },
       "<ICMS><ICMS40>" + orig0 +
           "<CST>40</CST><vICMSDeson>18.00</vICMSDeson><motDesICMS>1</motDesICMS>"
           "<indDeduzDeson>1</indDeduzDeson></ICMS40></ICMS>"},
      {"MEI usa CSOSN", crtMEI,
       [](TICMS &i) {
         // Under crtMEI the CSOSN is written and the CST is ignored.
         i.CST = cst00;
         i.CSOSN = csosn102;
       },
       "<ICMS><ICMSSN102>" + orig0 + "<CSOSN>102</CSOSN></ICMSSN102></ICMS>"},
      {"partilha 20 com desoneracao (PL_010d)", crtRegimeNormal,
       [](TICMS &i) {
         // Validated against PL010e. vICMSDeson and motDesICMS (mdiDeficienteCondutor, written as
         // 10) close the ICMSPart group after UFST.
         i.CST = cstPart20;
         i.modBC = dbiValorOperacao;
         i.vBC = 100;
         i.pRedBC = 10;
         i.pICMS = 12;
         i.vICMS = 12;
         i.modBCST = dbisMargemValorAgregado;
         i.vBCST = 140;
         i.pICMSST = 18;
         i.vICMSST = M("13.20");
         i.pBCOp = 100;
         i.UFST = "RJ";
         i.vICMSDeson = 3;
         i.motDesICMS = mdiDeficienteCondutor;
       },
       "<ICMS><ICMSPart>" + orig0 +
           "<CST>20</CST><modBC>3</modBC><vBC>100.00</vBC><pRedBC>10.00</pRedBC>"
           "<pICMS>12.0000</pICMS><vICMS>12.00</vICMS><modBCST>4</modBCST><vBCST>140.00</vBCST>"
           "<pICMSST>18.0000</pICMSST><vICMSST>13.20</vICMSST><pBCOp>100.0000</pBCOp>"
           "<UFST>RJ</UFST><vICMSDeson>3.00</vICMSDeson><motDesICMS>10</motDesICMS>"
           "</ICMSPart></ICMS>",
       true, fgtNunca, PL010e},
      {"90 com diferimento (PL_010d)", crtRegimeNormal,
       [](TICMS &i) {
         // 18 of ICMS, half deferred, leaves 9. The FCP of 2 is likewise deferred by half, giving
         // vFCPDif 1 and vFCPEfet 1.
         i.CST = cst90;
         i.modBC = dbiValorOperacao;
         i.vBC = 100;
         i.pICMS = 18;
         i.vICMSOp = 18;
         i.pDif = 50;
         i.vICMSDif = 9;
         i.vICMS = 9;
         i.vBCFCP = 100;
         i.pFCP = 2;
         i.vFCP = 2;
         i.pFCPDif = 50;
         i.vFCPDif = 1;
         i.vFCPEfet = 1;
       },
       "<ICMS><ICMS90>" + orig0 +
           "<CST>90</CST><modBC>3</modBC><vBC>100.00</vBC><pICMS>18.0000</pICMS>"
           "<vICMSOp>18.00</vICMSOp><pDif>50.0000</pDif><vICMSDif>9.00</vICMSDif>"
           "<vICMS>9.00</vICMS><vBCFCP>100.00</vBCFCP><pFCP>2.0000</pFCP><vFCP>2.00</vFCP>"
           "<pFCPDif>50.0000</pFCPDif><vFCPDif>1.00</vFCPDif><vFCPEfet>1.00</vFCPEfet>"
           "</ICMS90></ICMS>",
       true, fgtNunca, PL010e},
      {"SN 400", crtSimplesNacional, [](TICMS &i) { i.CSOSN = csosn400; },
       "<ICMS><ICMSSN102>" + orig0 + "<CSOSN>400</CSOSN></ICMSSN102></ICMS>"},
      {"SN 201", crtSimplesNacional,
       [](TICMS &i) {
         // SN 201 carries both the ST values and the Simples credit, with the credit last.
         i.CSOSN = csosn201;
         i.modBCST = dbisMargemValorAgregado;
         i.vBCST = 140;
         i.pICMSST = 18;
         i.vICMSST = M("13.20");
         i.pCredSN = 2;
         i.vCredICMSSN = 2;
       },
       "<ICMS><ICMSSN201>" + orig0 +
           "<CSOSN>201</CSOSN><modBCST>4</modBCST><vBCST>140.00</vBCST>"
           "<pICMSST>18.0000</pICMSST><vICMSST>13.20</vICMSST><pCredSN>2.0000</pCredSN>"
           "<vCredICMSSN>2.00</vCredICMSSN></ICMSSN201></ICMS>"},
      {"SN 202 com FCP-ST", crtSimplesNacional,
       [](TICMS &i) {
         i.CSOSN = csosn202;
         i.modBCST = dbisMargemValorAgregado;
         i.vBCST = 140;
         i.pICMSST = 18;
         i.vICMSST = M("13.20");
         i.vBCFCPST = 140;
         i.pFCPST = 2;
         i.vFCPST = M("2.80");
       },
       "<ICMS><ICMSSN202>" + orig0 +
           "<CSOSN>202</CSOSN><modBCST>4</modBCST><vBCST>140.00</vBCST>"
           "<pICMSST>18.0000</pICMSST><vICMSST>13.20</vICMSST><vBCFCPST>140.00</vBCFCPST>"
           "<pFCPST>2.0000</pFCPST><vFCPST>2.80</vFCPST></ICMSSN202></ICMS>"},
      {"SN 500 sem retencao", crtSimplesNacional, [](TICMS &i) { i.CSOSN = csosn500; },
       "<ICMS><ICMSSN500>" + orig0 + "<CSOSN>500</CSOSN></ICMSSN500></ICMS>"},
      {"SN 500 com retencao", crtSimplesNacional,
       [](TICMS &i) {
         // 16 × 18% = 2.88 retained earlier; without these values, SN 500 writes only the CSOSN.
         i.CSOSN = csosn500;
         i.vBCSTRet = 16;
         i.pST = 18;
         i.vICMSSTRet = M("2.88");
       },
       "<ICMS><ICMSSN500>" + orig0 +
           "<CSOSN>500</CSOSN><vBCSTRet>16.00</vBCSTRet><pST>18.0000</pST>"
           "<vICMSSTRet>2.88</vICMSSTRet></ICMSSN500></ICMS>"},
      {"SN 900", crtSimplesNacional,
       [](TICMS &i) {
         // SN 900 writes the own ICMS and then the credit, with pCredSN 1.5 as 1.5000.
         i.CSOSN = csosn900;
         i.modBC = dbiValorOperacao;
         i.vBC = 100;
         i.pICMS = 18;
         i.vICMS = 18;
         i.pCredSN = M("1.5");
         i.vCredICMSSN = M("1.50");
       },
       "<ICMS><ICMSSN900>" + orig0 +
           "<CSOSN>900</CSOSN><modBC>3</modBC><vBC>100.00</vBC><pICMS>18.0000</pICMS>"
           "<vICMS>18.00</vICMS><pCredSN>1.5000</pCredSN><vCredICMSSN>1.50</vCredICMSSN>"
           "</ICMSSN900></ICMS>"},
  };

  // Each case rebuilds the model-55 note, replaces item 0's ICMS and generates with the row's
  // rule-938 option.
  for (const auto &c : casos) {
    TNFe nota = notasteste::NFeSTIPIInterestadual();
    // The CRT picks between CST and CSOSN: the excess-revenue row writes the CST and the MEI row
    // the CSOSN, though both fields are set.
    nota.Emit.CRT = c.CRT;
    TICMS &icms = nota.Det[0].Imposto.ICMS;
    icms = TICMS();
    c.Preencher(icms);
    // Gives item 1 a CSOSN too, because an empty CSOSN raises the N12a alert and every row demands
    // none.
    if (c.CRT == crtSimplesNacional || c.CRT == crtMEI) nota.Det[1].Imposto.ICMS.CSOSN = csosn102;
    notasteste::AssinaturaFicticia(nota);
    TNFeW w(nota);
    w.Opcoes.ForcarGerarTagRejeicao938 = c.Regra938;
    w.GerarXml();
    const std::string &xml = w.Gerador.ArquivoFormatoXML;
    // Contained as a whole: a group named ICMS inside ICMS defeats Elemento.
    const std::string det = Elementos(xml, "det")[0];
    // The group must sit directly between </vTotTrib> and <IPI>.
    EXPECT_NE(det.find("</vTotTrib>" + c.Esperado + "<IPI>"), std::string::npos) << c.Nome << "\n"
                                                                                 << det;
    // Every row, including those skipped by the schema step, must generate with no alert.
    EXPECT_TRUE(w.Gerador.ListaDeAlertas.empty()) << c.Nome << "\n" << Alertas(w);
    if (c.Schema) {
      EXPECT_EQ(ValidarSchema(xml, SchemaDoPacote(c.Pacote)), "") << c.Nome;
    }
    // Read back, the note gives the same item.
    TNFe lida;
    // SetXMLString parses the XML into a new note. Regenerating it must give an identical first
    // det, so each written element has to read back into the same field.
    SetXMLString(lida, xml);
    TNFeW w2(lida);
    // The option belongs to the writer, not to the XML, so the second writer gets the same value
    // to keep the two outputs comparable.
    w2.Opcoes.ForcarGerarTagRejeicao938 = c.Regra938;
    w2.GerarXml();
    EXPECT_EQ(Elementos(w2.Gerador.ArquivoFormatoXML, "det")[0], det) << c.Nome;
  }
}

// An empty CSOSN still writes a group, named ICMSSN with no number and holding an empty CSOSN
// element, and raises the N12a alert.
TEST_F(NFeWImpostos, CSOSNVazioEscreveGrupoSemSufixoEAvisa) {
  TNFe nota = notasteste::NFCeSimplesNacional();
  nota.Det[1].Imposto.ICMS.CSOSN = csosnVazio;
  TNFeW w(nota);
  w.GerarXml();
  EXPECT_EQ(Elemento(Elementos(w.Gerador.ArquivoFormatoXML, "det")[1], "ICMS"),
            "<ICMS><ICMSSN><orig>0</orig><CSOSN/></ICMSSN></ICMS>");
  EXPECT_TRUE(TemAlerta(w,
                        "ID:N12a/CSOSN(Código de Situação da Operação – Simples Nacional) - "
                        "Nenhum valor informado."));
}

// Forcing depends on option and environment: fgtSempre forces in homologation and fgtNunca does
// not in production. Each Somente option forces only in its own environment.
TEST_F(NFeWImpostos, Regra938ConformeOAmbiente) {
  struct Caso {
    TForcarGeracaoTag Opcao;
    TpcnTipoAmbiente Ambiente;
    bool Forca;
  };
  const std::vector<Caso> casos = {
      {fgtNunca, taProducao, false},
      {fgtSempre, taHomologacao, true},
      {fgtSomenteProducao, taProducao, true},
      {fgtSomenteProducao, taHomologacao, false},
      {fgtSomenteHomologacao, taHomologacao, true},
      {fgtSomenteHomologacao, taProducao, false},
  };
  for (const auto &c : casos) {
    TNFe nota = notasteste::NFCeRegimeNormal();
    nota.Ide.tpAmb = c.Ambiente;
    // Item 2 gets a bare CST 60, so vBCSTRet can only appear when forced.
    nota.Det[2].Imposto.ICMS = TICMS();
    nota.Det[2].Imposto.ICMS.CST = cst60;
    TNFeW w(nota);
    w.Opcoes.ForcarGerarTagRejeicao938 = c.Opcao;
    w.GerarXml();
    const std::string icms = Elemento(Elementos(w.Gerador.ArquivoFormatoXML, "det")[2], "ICMS60");
    // vBCSTRet stands for the whole forced set, which the VariantesDoICMS table spells out.
    EXPECT_EQ(icms.find("<vBCSTRet>") != std::string::npos, c.Forca)
        << c.Opcao << " " << c.Ambiente << " " << icms;
  }
}

TEST_F(NFeWImpostos, PISECOFINS) {
  struct Caso {
    const char *Nome;
    int Modelo;
    std::function<void(TImposto &)> Preencher;
    std::string PIS, COFINS;  // expected groups ("" for none)
    std::string Alerta;
  };
  const std::vector<Caso> casos = {
      {"NFC-e CST 07 sem valores", 65,
       [](TImposto &i) {
         i.PIS.CST = pis07;
         i.COFINS.CST = cof07;
       },
       "<PIS><PISNT><CST>07</CST></PISNT></PIS>",
       "<COFINS><COFINSNT><CST>07</CST></COFINSNT></COFINS>", ""},
      {"NFC-e CST 01 sem valores fica de fora", 65,
       [](TImposto &i) {
         // In an NFC-e, CST 01 with no values drops both groups. In an NF-e, the same CST writes
         // PISAliq and COFINSAliq with zeros.
         i.PIS.CST = pis01;
         i.COFINS.CST = cof01;
       },
       "", "", ""},
      {"NF-e CST 01 sem valores", 55,
       [](TImposto &i) {
         i.PIS.CST = pis01;
         i.COFINS.CST = cof01;
       },
       "<PIS><PISAliq><CST>01</CST><vBC>0.00</vBC><pPIS>0.0000</pPIS><vPIS>0.00</vPIS></PISAliq>"
       "</PIS>",
       "<COFINS><COFINSAliq><CST>01</CST><vBC>0.00</vBC><pCOFINS>0.0000</pCOFINS>"
       "<vCOFINS>0.00</vCOFINS></COFINSAliq></COFINS>",
       ""},
      {"quantidade", 65,
       [](TImposto &i) {
         // By quantity: 10 × 0.1 = 1 of PIS and 10 × 0.5 = 5 of COFINS.
         i.PIS.CST = pis03;
         i.PIS.qBCProd = 10;
         i.PIS.vAliqProd = M("0.1");
         i.PIS.vPIS = 1;
         i.COFINS.CST = cof03;
         i.COFINS.qBCProd = 10;
         i.COFINS.vAliqProd = M("0.5");
         i.COFINS.vCOFINS = 5;
       },
       "<PIS><PISQtde><CST>03</CST><qBCProd>10.0000</qBCProd><vAliqProd>0.1000</vAliqProd>"
       "<vPIS>1.00</vPIS></PISQtde></PIS>",
       "<COFINS><COFINSQtde><CST>03</CST><qBCProd>10.0000</qBCProd>"
       "<vAliqProd>0.5000</vAliqProd><vCOFINS>5.00</vCOFINS></COFINSQtde></COFINS>",
       ""},
      {"outras com aliquota e quantidade", 65,
       [](TImposto &i) {
         // With both forms set, PISOutr keeps only the quantity form, and the Q05 alert carries
         // the item path. COFINS 49 with no values falls back to the percentage form with zeros.
         i.PIS.CST = pis99;
         i.PIS.vBC = 100;
         i.PIS.pPIS = M("1.65");
         i.PIS.qBCProd = 10;
         i.PIS.vAliqProd = M("0.1");
         i.PIS.vPIS = 1;
         i.COFINS.CST = cof49;
       },
       "<PIS><PISOutr><CST>99</CST><qBCProd>10.0000</qBCProd><vAliqProd>0.1000</vAliqProd>"
       "<vPIS>1.00</vPIS></PISOutr></PIS>",
       "<COFINS><COFINSOutr><CST>49</CST><vBC>0.00</vBC><pCOFINS>0.0000</pCOFINS>"
       "<vCOFINS>0.00</vCOFINS></COFINSOutr></COFINS>",
       "TAG:<det nItem=\"1\"><imposto><PIS> ID:Q05/PISOutr(Grupo PIS outras operações) - As TAG "
       "<vBC> e <pPIS> não podem ser informadas em conjunto com as TAG <qBCProd> e "
       "<vAliqProd>."},
  };
  for (const auto &c : casos) {
    // Model 55 rows use the interstate NF-e note and all others the NFC-e note; only item 0 is
    // changed.
    TNFe nota =
        c.Modelo == 55 ? notasteste::NFeSTIPIInterestadual() : notasteste::NFCeRegimeNormal();
    TImposto &imp = nota.Det[0].Imposto;
    // PIS and COFINS are reset, so only what the row fills reaches the writer.
    imp.PIS = TPIS();
    imp.COFINS = TCOFINS();
    c.Preencher(imp);
    TNFeW w(nota);
    w.GerarXml();
    const std::string det = Elementos(w.Gerador.ArquivoFormatoXML, "det")[0];
    EXPECT_EQ(Elemento(det, "PIS"), c.PIS) << c.Nome;
    EXPECT_EQ(Elemento(det, "COFINS"), c.COFINS) << c.Nome;
    if (c.Alerta.empty()) {
      EXPECT_TRUE(w.Gerador.ListaDeAlertas.empty()) << c.Nome << "\n" << Alertas(w);
    } else {
      // Only the presence of the alert is checked, not the number of alerts.
      EXPECT_TRUE(TemAlerta(w, c.Alerta)) << c.Nome << "\n" << Alertas(w);
    }
  }
}

TEST_F(NFeWImpostos, SubstituicaoDoPISEDaCOFINS) {
  TNFe nota = notasteste::NFeSTIPIInterestadual();
  TImposto &imp = nota.Det[0].Imposto;
  // PISST by percentage: 100 × 1.65% = 1.65, and ispPISSTCompoe is written as indSomaPISST 1.
  imp.PISST.vBc = 100;
  imp.PISST.pPis = M("1.65");
  imp.PISST.vPIS = M("1.65");
  imp.PISST.indSomaPISST = ispPISSTCompoe;
  // COFINSST by quantity: 10 × 0.76 = 7.60.
  imp.COFINSST.qBCProd = 10;
  imp.COFINSST.vAliqProd = M("0.76");
  imp.COFINSST.vCOFINS = M("7.60");
  notasteste::AssinaturaFicticia(nota);
  TNFeW w(nota);
  w.GerarXml();
  const std::string xml = w.Gerador.ArquivoFormatoXML;
  const std::string det = Elementos(xml, "det")[0];
  // PISST follows PIS and precedes COFINS, while COFINSST follows COFINS and closes imposto.
  EXPECT_NE(det.find("</PIS><PISST><vBC>100.00</vBC><pPIS>1.6500</pPIS><vPIS>1.65</vPIS>"
                     "<indSomaPISST>1</indSomaPISST></PISST><COFINS>"),
            std::string::npos)
      << det;
  EXPECT_NE(det.find("</COFINS><COFINSST><qBCProd>10.0000</qBCProd><vAliqProd>0.7600</vAliqProd>"
                     "<vCOFINS>7.60</vCOFINS></COFINSST></imposto>"),
            std::string::npos)
      << det;
  EXPECT_TRUE(w.Gerador.ListaDeAlertas.empty()) << Alertas(w);
  EXPECT_EQ(ValidarNFe(xml), "");

  // Only the value: nothing.  Both ways: alert and two groups.
  imp.PISST = TPISST();
  // A value with neither base nor quantity does not bring PISST.
  imp.PISST.vPIS = 1;
  // COFINSST keeps its quantity from above, so base and rate now coexist with it. The output then
  // holds two COFINSST elements and raises the T01 alert.
  imp.COFINSST.vBC = 100;
  imp.COFINSST.pCOFINS = M("7.6");
  // The same writer regenerates and picks up the changes made through imp.
  w.GerarXml();
  const std::string det2 = Elementos(w.Gerador.ArquivoFormatoXML, "det")[0];
  EXPECT_EQ(Elemento(det2, "PISST"), "");
  EXPECT_EQ(Elementos(det2, "COFINSST").size(), 2u);
  EXPECT_TRUE(TemAlerta(w,
                        "ID:T01/COFINSST(Grupo de COFINS Substituição Tributária) - As TAG "
                        "<vBC> e <pCOFINS> não podem ser informadas em conjunto com as TAG "
                        "<qBCProd> e <vAliqProd>."));
}

TEST_F(NFeWImpostos, IPI) {
  // NFC-e: never.
  {
    TNFe nota = notasteste::NFCeRegimeNormal();
    // IPI is filled, yet the NFC-e output holds no IPI element at all.
    nota.Det[0].Imposto.IPI.CST = ipi50;
    nota.Det[0].Imposto.IPI.vIPI = 1;
    TNFeW w(nota);
    w.GerarXml();
    EXPECT_EQ(Elemento(w.Gerador.ArquivoFormatoXML, "IPI"), "");
  }
  // NF-e without framing code, CST 00 and no values: nothing; any value
  // brings the group, with the framing code "999" set in the model.
  {
    TNFe nota = notasteste::NFeSTIPIInterestadual();
    // With this blank TIPI no group is written and cEnq stays empty in the note.
    nota.Det[1].Imposto.IPI = TIPI();
    TNFeW w(nota);
    w.GerarXml();
    EXPECT_EQ(Elemento(Elementos(w.Gerador.ArquivoFormatoXML, "det")[1], "IPI"), "");
    EXPECT_EQ(nota.Det[1].Imposto.IPI.cEnq, "");
    // CST 53 alone brings the group, and the writer fills cEnq with "999" both in the XML and in
    // the note.
    nota.Det[1].Imposto.IPI.CST = ipi53;
    w.GerarXml();
    EXPECT_EQ(Elemento(Elementos(w.Gerador.ArquivoFormatoXML, "det")[1], "IPI"),
              "<IPI><cEnq>999</cEnq><IPINT><CST>53</CST></IPINT></IPI>");
    EXPECT_EQ(nota.Det[1].Imposto.IPI.cEnq, "999");
  }
  // By unit, and the conjunction alert (written by unit).
  {
    TNFe nota = notasteste::NFeSTIPIInterestadual();
    TIPI &ipi = nota.Det[0].Imposto.IPI;
    ipi.CNPJProd = "19131243000197";
    // CNPJProd, cSelo and qSelo are written before cEnq.
    ipi.cSelo = "SELO1";
    ipi.qSelo = 2;
    // 2 × 14.4950 = 28.99, the vIPI expected. IPITrib holds only the unit form, while the O07
    // alert reports that vBC and pIPI were also given.
    ipi.qUnid = 2;
    ipi.vUnid = M("14.495");
    TNFeW w(nota);
    w.GerarXml();
    EXPECT_EQ(Elemento(Elementos(w.Gerador.ArquivoFormatoXML, "det")[0], "IPI"),
              "<IPI><CNPJProd>19131243000197</CNPJProd><cSelo>SELO1</cSelo><qSelo>2</qSelo>"
              "<cEnq>999</cEnq><IPITrib><CST>50</CST><qUnid>2.0000</qUnid><vUnid>14.4950</vUnid>"
              "<vIPI>28.99</vIPI></IPITrib></IPI>");
    EXPECT_TRUE(TemAlerta(w,
                          "ID:O07/IPITrib(IPI Tributável) - As TAG <vBC> e <pIPI> não podem "
                          "ser informadas em conjunto com as TAG <qUnid> e <vUnid>."));
  }
}

TEST_F(NFeWImpostos, ImpostoDeImportacao) {
  TNFe nota = notasteste::NFeSTIPIInterestadual();
  // A dotted CFOP of 3.102 is enough to bring an all-zero II group into item 1, while item 0 gets
  // none.
  nota.Det[1].Prod.CFOP = "3.102";
  TNFeW w(nota);
  w.GerarXml();
  const auto dets = Elementos(w.Gerador.ArquivoFormatoXML, "det");
  EXPECT_EQ(Elemento(dets[0], "II"), "");
  EXPECT_EQ(Elemento(dets[1], "II"),
            "<II><vBC>0.00</vBC><vDespAdu>0.00</vDespAdu><vII>0.00</vII><vIOF>0.00</vIOF></II>");
  // II comes after IPI.
  EXPECT_NE(dets[1].find("</IPI><II>"), std::string::npos);
}

TEST_F(NFeWImpostos, PartilhaInterestadualSoComPercentualDePartilha) {
  TNFe nota = notasteste::NFeSTIPIInterestadual();
  TNFeW w(nota);
  w.GerarXml();
  EXPECT_NE(Elemento(Elementos(w.Gerador.ArquivoFormatoXML, "det")[1], "ICMSUFDest"), "");
  // With pICMSInterPart at zero, the whole ICMSUFDest group is dropped, even though its other
  // values remain.
  nota.Det[1].Imposto.ICMSUFDest.pICMSInterPart = 0;
  w.GerarXml();
  EXPECT_EQ(Elemento(Elementos(w.Gerador.ArquivoFormatoXML, "det")[1], "ICMSUFDest"), "");
}

TEST_F(NFeWImpostos, ItemDeServicoTemISSQNEmVezDeICMS) {
  TNFe nota = notasteste::NFeSTIPIInterestadual();
  auto &item = nota.Det[1];
  // The interstate share group is removed from this item.
  item.Imposto.ICMSUFDest = TICMSUFDest();
  TISSQN &iss = item.Imposto.ISSQN;
  iss.vBC = 100;
  iss.vAliq = 5;
  iss.vISSQN = 5;
  // 100 × 5% = 5 of ISSQN; iiExigivel and iiNao are expected as indISS 1 and indIncentivo 2.
  iss.cMunFG = 3550308;
  iss.cListServ = "07.02";
  iss.indISS = iiExigivel;
  iss.indIncentivo = iiNao;
  notasteste::AssinaturaFicticia(nota);
  TNFeW w(nota);
  w.GerarXml();
  const std::string xml = w.Gerador.ArquivoFormatoXML;
  const std::string imposto = Elemento(Elementos(xml, "det")[1], "imposto");
  // With ISSQN filled, no ICMS group is written, and ISSQN sits between IPI and PIS.
  EXPECT_EQ(Elemento(imposto, "ICMS"), "");
  EXPECT_NE(imposto.find("<IPI><cEnq>999</cEnq><IPINT><CST>53</CST></IPINT></IPI>"
                         "<ISSQN><vBC>100.00</vBC><vAliq>5.0000</vAliq><vISSQN>5.00</vISSQN>"
                         "<cMunFG>3550308</cMunFG><cListServ>07.02</cListServ><indISS>1</indISS>"
                         "<indIncentivo>2</indIncentivo></ISSQN><PIS>"),
            std::string::npos)
      << imposto;
  EXPECT_TRUE(w.Gerador.ListaDeAlertas.empty()) << Alertas(w);
  // The signed note with an ISSQN item must also pass the schema.
  EXPECT_EQ(ValidarNFe(xml), "");
}

}  // namespace
