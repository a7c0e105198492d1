// Reading notes into the model: a signed 10-item NFC-e as the point of sale
// writes it (one line), the same note indented with CR LF, the text reader's
// field reading alone and the plain form of a note alone.
#include <benchmark/benchmark.h>

#include <string>

#include "nfe/xml/LeitorNormalizacao.h"
#include "nfe/xml/NFeR.h"

namespace {

std::string Item(int n) {
  const std::string i = std::to_string(n);
  return "<det nItem=\"" + i + "\"><prod><cProd>78912345" + i + "</cProd><cEAN>789100000000" +
         std::to_string(n % 10) + "</cEAN><xProd>PRODUTO DE MERCEARIA NUMERO " + i +
         " 500G</xProd><NCM>19053100</NCM><CEST>1706200</CEST><CFOP>5102</CFOP>"
         "<uCom>UN</uCom><qCom>2.0000</qCom><vUnCom>7.4900000000</vUnCom><vProd>14.98</vProd>"
         "<cEANTrib>789100000000" +
         std::to_string(n % 10) +
         "</cEANTrib><uTrib>UN</uTrib><qTrib>2.0000</qTrib><vUnTrib>7.4900000000</vUnTrib>"
         "<vDesc>0.50</vDesc><indTot>1</indTot></prod><imposto><vTotTrib>4.12</vTotTrib>"
         "<ICMS><ICMS00><orig>0</orig><CST>00</CST><modBC>3</modBC><vBC>14.48</vBC>"
         "<pICMS>18.0000</pICMS><vICMS>2.61</vICMS></ICMS00></ICMS>"
         "<PIS><PISAliq><CST>01</CST><vBC>14.48</vBC><pPIS>1.6500</pPIS><vPIS>0.24</vPIS>"
         "</PISAliq></PIS><COFINS><COFINSAliq><CST>01</CST><vBC>14.48</vBC>"
         "<pCOFINS>7.6000</pCOFINS><vCOFINS>1.10</vCOFINS></COFINSAliq></COFINS></imposto>"
         "<infAdProd>LOTE " +
         i + "</infAdProd></det>";
}

std::string NFCe10Itens() {
  std::string x =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
      "<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"><infNFe versao=\"4.00\" "
      "Id=\"NFe35240112345678000195650010000012349123456785\"><ide><cUF>35</cUF>"
      "<cNF>12345678</cNF><natOp>VENDA AO CONSUMIDOR</natOp><mod>65</mod><serie>1</serie>"
      "<nNF>1234</nNF><dhEmi>2024-01-15T10:20:30-03:00</dhEmi><tpNF>1</tpNF><idDest>1</idDest>"
      "<cMunFG>3550308</cMunFG><tpImp>4</tpImp><tpEmis>9</tpEmis><cDV>5</cDV><tpAmb>1</tpAmb>"
      "<finNFe>1</finNFe><indFinal>1</indFinal><indPres>1</indPres><procEmi>0</procEmi>"
      "<verProc>PDV 5.2.1</verProc><dhCont>2024-01-15T10:00:00-03:00</dhCont>"
      "<xJust>SEM COMUNICACAO COM A SEFAZ NO MOMENTO DA VENDA</xJust></ide>"
      "<emit><CNPJ>12345678000195</CNPJ><xNome>SUPERMERCADO EXEMPLO LTDA</xNome>"
      "<xFant>MERCADO EXEMPLO</xFant><enderEmit><xLgr>AVENIDA PAULISTA</xLgr><nro>1000</nro>"
      "<xBairro>BELA VISTA</xBairro><cMun>3550308</cMun><xMun>SAO PAULO</xMun><UF>SP</UF>"
      "<CEP>01310100</CEP><cPais>1058</cPais><xPais>BRASIL</xPais><fone>1133334444</fone>"
      "</enderEmit><IE>123456789012</IE><CRT>3</CRT></emit>"
      "<dest><CPF>12345678909</CPF><indIEDest>9</indIEDest></dest>";
  for (int i = 1; i <= 10; ++i) x += Item(i);
  x += "<total><ICMSTot><vBC>144.80</vBC><vICMS>26.10</vICMS><vICMSDeson>0.00</vICMSDeson>"
       "<vFCP>0.00</vFCP><vBCST>0.00</vBCST><vST>0.00</vST><vFCPST>0.00</vFCPST>"
       "<vFCPSTRet>0.00</vFCPSTRet><vProd>149.80</vProd><vFrete>0.00</vFrete><vSeg>0.00</vSeg>"
       "<vDesc>5.00</vDesc><vII>0.00</vII><vIPI>0.00</vIPI><vIPIDevol>0.00</vIPIDevol>"
       "<vPIS>2.40</vPIS><vCOFINS>11.00</vCOFINS><vOutro>0.00</vOutro><vNF>144.80</vNF>"
       "<vTotTrib>41.20</vTotTrib></ICMSTot></total><transp><modFrete>9</modFrete></transp>"
       "<pag><detPag><indPag>0</indPag><tPag>01</tPag><vPag>100.00</vPag></detPag><detPag>"
       "<indPag>0</indPag><tPag>03</tPag><vPag>50.00</vPag><card><tpIntegra>2</tpIntegra>"
       "</card></detPag><vTroco>5.20</vTroco></pag><infAdic><infCpl>Val Aprox Tributos "
       "R$ 41,20 Fonte IBPT. Volte sempre!</infCpl></infAdic><infRespTec>"
       "<CNPJ>44555666000177</CNPJ><xContato>SUPORTE PDV</xContato>"
       "<email>suporte@software.com.br</email><fone>1140041234</fone></infRespTec></infNFe>"
       "<infNFeSupl><qrCode><![CDATA[https://www.nfce.fazenda.sp.gov.br/qrcode?p="
       "35240112345678000195650010000012349123456785|2|1|15|144.80|"
       "6a4c2b3d5e6f7a8b9c0d1e2f3a4b5c6d7e8f9a0b|1|3F2A1B0C9D8E7F6A5B4C3D2E1F0A9B8C7D6E5F4A]]>"
       "</qrCode><urlChave>https://www.nfce.fazenda.sp.gov.br/consulta</urlChave></infNFeSupl>"
       "<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><SignedInfo>"
       "<CanonicalizationMethod Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/>"
       "<SignatureMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#rsa-sha1\"/>"
       "<Reference URI=\"#NFe35240112345678000195650010000012349123456785\"><Transforms>"
       "<Transform Algorithm=\"http://www.w3.org/2000/09/xmldsig#enveloped-signature\"/>"
       "<Transform Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/></Transforms>"
       "<DigestMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#sha1\"/>"
       "<DigestValue>ReBcPBnN/NEZ2EemNARy30sLbFc=</DigestValue></Reference></SignedInfo>"
       "<SignatureValue>" +
       std::string(344, 'Q') +
       "</SignatureValue><KeyInfo><X509Data>"
       "<X509Certificate>" +
       std::string(2000, 'M') + "</X509Certificate></X509Data></KeyInfo></Signature></NFe>";
  return x;
}

std::string Indentado(const std::string &xml) {
  std::string r;
  for (std::size_t i = 0; i < xml.size(); ++i) {
    if (i > 0 && xml[i] == '<' && xml[i - 1] == '>') r += "\r\n   ";
    r += xml[i];
  }
  return r;
}

void LerNota(benchmark::State &state, const std::string &xml) {
  for (auto _ : state) {
    TNFe nota;
    TNFeR leitor(nota);
    leitor.Leitor().SetArquivo(xml);
    leitor.LerXml();
    benchmark::DoNotOptimize(nota.Det.Count());
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(xml.size()));
}

void BM_LerNFCe10Itens(benchmark::State &state) {
  LerNota(state, NFCe10Itens());
}
BENCHMARK(BM_LerNFCe10Itens);

void BM_LerNFCe10ItensIndentada(benchmark::State &state) {
  LerNota(state, Indentado(NFCe10Itens()));
}
BENCHMARK(BM_LerNFCe10ItensIndentada);

void BM_LeitorCamposDoIde(benchmark::State &state) {
  const std::string xml = NFCe10Itens();
  TLeitor l;
  l.SetArquivo(xml);
  l.rExtrai(1, "ide");
  for (auto _ : state) {
    int soma = 0;
    for (const char *tag : {"cUF", "cNF", "mod", "serie", "nNF", "cMunFG", "cDV", "naoExiste"})
      soma += static_cast<int>(l.rCampo(tcInt, tag));
    benchmark::DoNotOptimize(soma);
  }
  state.SetItemsProcessed(state.iterations() * 8);
}
BENCHMARK(BM_LeitorCamposDoIde);

// The plain form alone (comments, CDATA, references and tags written one
// way), which every text the reader is given goes through.
void BM_FormaSimplesNFCe10Itens(benchmark::State &state) {
  const std::string xml = NFCe10Itens();
  for (auto _ : state) {
    auto r = leitor::NormalizarXml(xml);
    benchmark::DoNotOptimize(r.Texto.data());
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(xml.size()));
}
BENCHMARK(BM_FormaSimplesNFCe10Itens);

}  // namespace
