// A note in an nfeProc that fills every group the reader knows, each value
// distinct from the others so that a field read into the wrong member shows.
// Written one element per line; the tests derive the other layouts from it.
#pragma once

#include <string>
#include <string_view>

namespace nfer_teste {

// The raw string starts right at "<?xml" and ends with a newline after "</nfeProc>". That newline
// is the blank tail the truncation tests cut around. Repeated groups keep their order and count:
// five NFref kinds, autXML, NVE, rastro, med, reboque, lacres, dup and detPag. The five items each
// carry a different ICMS group. obsCont inside obsItem must not land in the note's obsCont list.
// Escaped entities, CDATA, attributes such as xCampo and dia, and a Signature in another namespace
// test how the reader handles text.
inline constexpr std::string_view kNotaCompleta = R"XML(<?xml version="1.0" encoding="UTF-8"?>
<nfeProc versao="4.00" xmlns="http://www.portalfiscal.inf.br/nfe">
<NFe xmlns="http://www.portalfiscal.inf.br/nfe">
<infNFe versao="4.00" Id="NFe35240112345678000195550010000012341123456780">
<ide>
<cUF>35</cUF>
<cNF>12345678</cNF>
<natOp>VENDA DE MERCADORIA</natOp>
<mod>55</mod>
<serie>1</serie>
<nNF>1234</nNF>
<dhEmi>2024-01-15T10:20:30-03:00</dhEmi>
<dhSaiEnt>2024-01-16T08:00:05-03:00</dhSaiEnt>
<tpNF>1</tpNF>
<idDest>2</idDest>
<cMunFG>3550308</cMunFG>
<tpImp>1</tpImp>
<tpEmis>1</tpEmis>
<cDV>0</cDV>
<tpAmb>2</tpAmb>
<finNFe>4</finNFe>
<indFinal>1</indFinal>
<indPres>2</indPres>
<indIntermed>1</indIntermed>
<procEmi>0</procEmi>
<verProc>Comunicador 1.0</verProc>
<dhCont>2024-01-15T09:00:00-03:00</dhCont>
<xJust>SEFAZ FORA DO AR POR MAIS DE QUINZE MINUTOS</xJust>
<NFref>
<refNFe>35231212345678000195550010000011111000011112</refNFe>
</NFref>
<NFref>
<refNF>
<cUF>41</cUF>
<AAMM>2312</AAMM>
<CNPJ>11222333000181</CNPJ>
<mod>01</mod>
<serie>2</serie>
<nNF>777</nNF>
</refNF>
</NFref>
<NFref>
<refNFP>
<cUF>31</cUF>
<AAMM>2311</AAMM>
<CPF>12345678909</CPF>
<IE>0620012345678</IE>
<mod>04</mod>
<serie>0</serie>
<nNF>555</nNF>
</refNFP>
</NFref>
<NFref>
<refCTe>35231212345678000195570010000022221000022223</refCTe>
</NFref>
<NFref>
<refECF>
<mod>2D</mod>
<nECF>012</nECF>
<nCOO>004321</nCOO>
</refECF>
</NFref>
</ide>
<emit>
<CNPJ>12345678000195</CNPJ>
<xNome>LOJA &amp; CIA LTDA</xNome>
<xFant>LOJA DA ESQUINA</xFant>
<enderEmit>
<xLgr>RUA DAS FLORES</xLgr>
<nro>100</nro>
<xCpl>LOJA 2</xCpl>
<xBairro>CENTRO</xBairro>
<cMun>3550308</cMun>
<xMun>SAO PAULO</xMun>
<UF>SP</UF>
<CEP>01001000</CEP>
<fone>1133334444</fone>
</enderEmit>
<IE>123456789012</IE>
<IEST>987654321</IEST>
<IM>11223344</IM>
<CNAE>4711302</CNAE>
<CRT>1</CRT>
</emit>
<avulsa>
<CNPJ>00394460005887</CNPJ>
<xOrgao>SEFAZ SP</xOrgao>
<matr>12345</matr>
<xAgente>FULANO AGENTE</xAgente>
<fone>1130001000</fone>
<UF>SP</UF>
<nDAR>998877</nDAR>
<dEmi>2024-01-10</dEmi>
<vDAR>123.45</vDAR>
<repEmi>POSTO FISCAL</repEmi>
<dPag>2024-01-11</dPag>
</avulsa>
<dest>
<CNPJ>99888777000166</CNPJ>
<xNome>CLIENTE EXEMPLO SA</xNome>
<enderDest>
<xLgr>AV BRASIL</xLgr>
<nro>2000</nro>
<xBairro>JARDIM</xBairro>
<cMun>4106902</cMun>
<xMun>CURITIBA</xMun>
<UF>PR</UF>
<CEP>80000000</CEP>
<cPais>1058</cPais>
<xPais>Brasil</xPais>
<fone>4133332222</fone>
</enderDest>
<indIEDest>2</indIEDest>
<IE>1234567890</IE>
<ISUF>123456789</ISUF>
<IM>556677</IM>
<email>compras@cliente.com.br</email>
</dest>
<retirada>
<CPF>12345678909</CPF>
<xNome>DEPOSITO</xNome>
<xLgr>RUA A</xLgr>
<nro>1</nro>
<xCpl>FUNDOS</xCpl>
<xBairro>VILA</xBairro>
<cMun>3509502</cMun>
<xMun>CAMPINAS</xMun>
<UF>SP</UF>
<CEP>13000000</CEP>
<cPais>1058</cPais>
<xPais>BRASIL</xPais>
<fone>1932221111</fone>
<email>dep@loja.com.br</email>
<IE>244123456789</IE>
</retirada>
<entrega>
<CNPJ>99888777000166</CNPJ>
<xNome>FILIAL</xNome>
<xLgr>RUA B</xLgr>
<nro>2</nro>
<xBairro>BAIRRO B</xBairro>
<cMun>4106902</cMun>
<xMun>CURITIBA</xMun>
<UF>PR</UF>
</entrega>
<autXML>
<CNPJ>11222333000181</CNPJ>
</autXML>
<autXML>
<CPF>12345678909</CPF>
</autXML>
<det nItem="1">
<prod>
<cProd>0001</cProd>
<cEAN>7891234567895</cEAN>
<cBarra>ABC123</cBarra>
<xProd>PRODUTO IMPORTADO &lt;A&gt;</xProd>
<NCM>84713012</NCM>
<NVE>AA0001</NVE>
<NVE>BB0002</NVE>
<CEST>2104400</CEST>
<indEscala>N</indEscala>
<CNPJFab>55666777000188</CNPJFab>
<cBenef>SP123456</cBenef>
<EXTIPI>01</EXTIPI>
<CFOP>6102</CFOP>
<uCom>UN</uCom>
<qCom>2.5000</qCom>
<vUnCom>10.1234567891</vUnCom>
<vProd>25.31</vProd>
<cEANTrib>7891234567895</cEANTrib>
<cBarraTrib>ABC124</cBarraTrib>
<uTrib>CX</uTrib>
<qTrib>1.2500</qTrib>
<vUnTrib>20.2469135782</vUnTrib>
<vFrete>1.10</vFrete>
<vSeg>0.20</vSeg>
<vDesc>0.30</vDesc>
<vOutro>0.40</vOutro>
<indTot>1</indTot>
<DI>
<nDI>2401234567</nDI>
<dDI>2024-01-02</dDI>
<xLocDesemb>SANTOS</xLocDesemb>
<UFDesemb>SP</UFDesemb>
<dDesemb>2024-01-05</dDesemb>
<tpViaTransp>4</tpViaTransp>
<vAFRMM>12.34</vAFRMM>
<tpIntermedio>2</tpIntermedio>
<CNPJ>33444555000199</CNPJ>
<UFTerceiro>RJ</UFTerceiro>
<cExportador>EXP001</cExportador>
<adi>
<nAdicao>1</nAdicao>
<nSeqAdic>1</nSeqAdic>
<cFabricante>FAB01</cFabricante>
<vDescDI>1.50</vDescDI>
<nDraw>20240001</nDraw>
</adi>
<adi>
<nAdicao>2</nAdicao>
<nSeqAdic>3</nSeqAdic>
<cFabricante>FAB02</cFabricante>
</adi>
</DI>
<detExport>
<nDraw>20249999</nDraw>
</detExport>
<detExport>
<nDraw>20248888</nDraw>
<exportInd>
<nRE>240000000001</nRE>
<chNFe>35240112345678000195550010000000011000000019</chNFe>
<qExport>3.5000</qExport>
</exportInd>
</detExport>
<xPed>PED-77</xPed>
<nItemPed>12</nItemPed>
<nFCI>B01F70AF-10BF-4B1F-848C-65FF57F616FE</nFCI>
<rastro>
<nLote>L001</nLote>
<qLote>10.000</qLote>
<dFab>2023-12-01</dFab>
<dVal>2025-12-01</dVal>
<cAgreg>AG1</cAgreg>
</rastro>
<rastro>
<nLote>L002</nLote>
<qLote>5.000</qLote>
<dFab>2023-11-01</dFab>
<dVal>2025-11-01</dVal>
</rastro>
<med>
<cProdANVISA>1234567890123</cProdANVISA>
<xMotivoIsencao>ISENTO POR PORTARIA</xMotivoIsencao>
<vPMC>99.90</vPMC>
</med>
<med>
<nLote>M1</nLote>
<qLote>2.000</qLote>
<dFab>2023-01-01</dFab>
<dVal>2024-06-30</dVal>
<vPMC>10.00</vPMC>
</med>
<arma>
<tpArma>1</tpArma>
<nSerie>SER123</nSerie>
<nCano>CANO9</nCano>
<descr>PISTOLA CALIBRE .380</descr>
</arma>
<nRECOPI>20240101000000000001</nRECOPI>
</prod>
<imposto>
<vTotTrib>5.55</vTotTrib>
<ICMS>
<ICMS00>
<orig>1</orig>
<CST>00</CST>
<modBC>3</modBC>
<vBC>25.31</vBC>
<pICMS>18.0000</pICMS>
<vICMS>4.56</vICMS>
<pFCP>2.0000</pFCP>
<vFCP>0.51</vFCP>
</ICMS00>
</ICMS>
<IPI>
<CNPJProd>11222333000181</CNPJProd>
<cSelo>SELO1</cSelo>
<qSelo>3</qSelo>
<cEnq>999</cEnq>
<IPITrib>
<CST>50</CST>
<vBC>25.31</vBC>
<pIPI>10.0000</pIPI>
<vIPI>2.53</vIPI>
</IPITrib>
</IPI>
<II>
<vBC>20.00</vBC>
<vDespAdu>1.00</vDespAdu>
<vII>2.00</vII>
<vIOF>0.10</vIOF>
</II>
<PIS>
<PISAliq>
<CST>01</CST>
<vBC>25.31</vBC>
<pPIS>1.6500</pPIS>
<vPIS>0.42</vPIS>
</PISAliq>
</PIS>
<PISST>
<qBCProd>2.0000</qBCProd>
<vAliqProd>0.5000</vAliqProd>
<vPIS>1.00</vPIS>
<indSomaPISST>1</indSomaPISST>
</PISST>
<COFINS>
<COFINSAliq>
<CST>01</CST>
<vBC>25.31</vBC>
<pCOFINS>7.6000</pCOFINS>
<vCOFINS>1.92</vCOFINS>
</COFINSAliq>
</COFINS>
<COFINSST>
<vBC>10.00</vBC>
<pCOFINS>3.0000</pCOFINS>
<vCOFINS>0.30</vCOFINS>
<indSomaCOFINSST>0</indSomaCOFINSST>
</COFINSST>
<ICMSUFDest>
<vBCUFDest>25.31</vBCUFDest>
<vBCFCPUFDest>25.32</vBCFCPUFDest>
<pFCPUFDest>1.0000</pFCPUFDest>
<pICMSUFDest>18.0000</pICMSUFDest>
<pICMSInter>12.00</pICMSInter>
<pICMSInterPart>100.0000</pICMSInterPart>
<vFCPUFDest>0.25</vFCPUFDest>
<vICMSUFDest>1.52</vICMSUFDest>
<vICMSUFRemet>0.01</vICMSUFRemet>
</ICMSUFDest>
</imposto>
<impostoDevol>
<pDevol>50.00</pDevol>
<IPI>
<vIPIDevol>1.26</vIPIDevol>
</IPI>
</impostoDevol>
<infAdProd>ITEM COM LOTE L001</infAdProd>
<obsItem>
<obsCont xCampo="ItemCampo">
<xTexto>NAO E DA NOTA</xTexto>
</obsCont>
</obsItem>
</det>
<det nItem="2">
<prod>
<cProd>VEIC1</cProd>
<cEAN>SEM GTIN</cEAN>
<xProd>AUTOMOVEL</xProd>
<NCM>87032310</NCM>
<CFOP>6101</CFOP>
<uCom>UN</uCom>
<qCom>1.0000</qCom>
<vUnCom>80000.0000000000</vUnCom>
<vProd>80000.00</vProd>
<cEANTrib>SEM GTIN</cEANTrib>
<uTrib>UN</uTrib>
<qTrib>1.0000</qTrib>
<vUnTrib>80000.0000000000</vUnTrib>
<indTot>0</indTot>
<veicProd>
<tpOp>2</tpOp>
<chassi>9BWZZZ377VT004251</chassi>
<cCor>0001</cCor>
<xCor>PRATA</xCor>
<pot>120</pot>
<cilin>1598</cilin>
<pesoL>1100</pesoL>
<pesoB>1250</pesoB>
<nSerie>SER001</nSerie>
<tpComb>16</tpComb>
<nMotor>MOT123</nMotor>
<CMT>1800.0000</CMT>
<dist>2500</dist>
<anoMod>2024</anoMod>
<anoFab>2023</anoFab>
<tpPint>M</tpPint>
<tpVeic>6</tpVeic>
<espVeic>1</espVeic>
<VIN>N</VIN>
<condVeic>1</condVeic>
<cMod>123456</cMod>
<cCorDENATRAN>10</cCorDENATRAN>
<lota>5</lota>
<tpRest>4</tpRest>
</veicProd>
</prod>
<imposto>
<ICMS>
<ICMSPart>
<orig>0</orig>
<CST>90</CST>
<modBC>3</modBC>
<vBC>80000.00</vBC>
<pRedBC>10.0000</pRedBC>
<pICMS>12.0000</pICMS>
<vICMS>9600.00</vICMS>
<modBCST>4</modBCST>
<pMVAST>30.0000</pMVAST>
<pRedBCST>5.0000</pRedBCST>
<vBCST>100.00</vBCST>
<pICMSST>18.0000</pICMSST>
<vICMSST>8.00</vICMSST>
<pBCOp>50.0000</pBCOp>
<UFST>PR</UFST>
</ICMSPart>
</ICMS>
<IPI>
<cEnq>999</cEnq>
<IPINT>
<CST>52</CST>
</IPINT>
</IPI>
<PIS>
<PISNT>
<CST>07</CST>
</PISNT>
</PIS>
<COFINS>
<COFINSNT>
<CST>07</CST>
</COFINSNT>
</COFINS>
</imposto>
</det>
<det nItem="3">
<prod>
<cProd>GAS</cProd>
<cEAN>SEM GTIN</cEAN>
<xProd>GASOLINA COMUM</xProd>
<NCM>27101259</NCM>
<CFOP>5656</CFOP>
<uCom>L</uCom>
<qCom>40.0000</qCom>
<vUnCom>5.8990000000</vUnCom>
<vProd>235.96</vProd>
<cEANTrib>SEM GTIN</cEANTrib>
<uTrib>L</uTrib>
<qTrib>40.0000</qTrib>
<vUnTrib>5.8990000000</vUnTrib>
<indTot>1</indTot>
<comb>
<cProdANP>320102001</cProdANP>
<descANP>GASOLINA C COMUM</descANP>
<pGLP>0.1000</pGLP>
<pGNn>1.5000</pGNn>
<pGNi>2.5000</pGNi>
<vPart>3.33</vPart>
<pMixGN>4.4000</pMixGN>
<CODIF>123456789</CODIF>
<qTemp>39.8000</qTemp>
<UFCons>SP</UFCons>
<CIDE>
<qBCProd>40.0000</qBCProd>
<vAliqProd>0.1000</vAliqProd>
<vCIDE>4.00</vCIDE>
</CIDE>
<encerrante>
<nBico>3</nBico>
<nBomba>2</nBomba>
<nTanque>1</nTanque>
<vEncIni>1000.000</vEncIni>
<vEncFin>1040.000</vEncFin>
</encerrante>
<ICMSComb>
<vBCICMS>11.00</vBCICMS>
<vICMS>12.00</vICMS>
<vBCICMSST>13.00</vBCICMSST>
<vICMSST>14.00</vICMSST>
</ICMSComb>
<ICMSInter>
<vBCICMSSTDest>15.00</vBCICMSSTDest>
<vICMSSTDest>16.00</vICMSSTDest>
</ICMSInter>
<ICMSCons>
<vBCICMSSTCons>17.00</vBCICMSSTCons>
<vICMSSTCons>18.00</vICMSSTCons>
<UFCons>RJ</UFCons>
</ICMSCons>
</comb>
</prod>
<imposto>
<ICMS>
<ICMSST>
<orig>0</orig>
<CST>60</CST>
<vBCSTRet>200.00</vBCSTRet>
<pST>18.0000</pST>
<vICMSSubstituto>10.00</vICMSSubstituto>
<vICMSSTRet>36.00</vICMSSTRet>
<vBCFCPSTRet>200.00</vBCFCPSTRet>
<pFCPSTRet>2.0000</pFCPSTRet>
<vFCPSTRet>4.00</vFCPSTRet>
<vBCSTDest>210.00</vBCSTDest>
<vICMSSTDest>20.00</vICMSSTDest>
<pRedBCEfet>5.0000</pRedBCEfet>
<vBCEfet>224.16</vBCEfet>
<pICMSEfet>18.0000</pICMSEfet>
<vICMSEfet>40.35</vICMSEfet>
</ICMSST>
</ICMS>
<PIS>
<PISNT>
<CST>04</CST>
</PISNT>
</PIS>
<COFINS>
<COFINSNT>
<CST>04</CST>
</COFINSNT>
</COFINS>
</imposto>
<infAdProd>BICO 3 TANQUE 1</infAdProd>
</det>
<det nItem="4">
<prod>
<cProd>SERV</cProd>
<cEAN>SEM GTIN</cEAN>
<xProd>INSTALACAO</xProd>
<NCM>00</NCM>
<CFOP>5933</CFOP>
<uCom>SV</uCom>
<qCom>1.0000</qCom>
<vUnCom>150.0000000000</vUnCom>
<vProd>150.00</vProd>
<cEANTrib>SEM GTIN</cEANTrib>
<uTrib>SV</uTrib>
<qTrib>1.0000</qTrib>
<vUnTrib>150.0000000000</vUnTrib>
<indTot>1</indTot>
</prod>
<imposto>
<ICMS>
<ICMSSN102>
<orig>0</orig>
<CSOSN>102</CSOSN>
</ICMSSN102>
</ICMS>
<IPI>
<cEnq>999</cEnq>
</IPI>
<ISSQN>
<vBC>150.00</vBC>
<vAliq>5.0000</vAliq>
<vISSQN>7.50</vISSQN>
<cMunFG>3550308</cMunFG>
<cListServ>14.01</cListServ>
<vDeducao>1.00</vDeducao>
<vOutro>2.00</vOutro>
<vDescIncond>3.00</vDescIncond>
<vDescCond>4.00</vDescCond>
<vISSRet>5.00</vISSRet>
<indISS>1</indISS>
<cServico>1401</cServico>
<cMun>3550308</cMun>
<cPais>1058</cPais>
<nProcesso>PROC123</nProcesso>
<indIncentivo>2</indIncentivo>
</ISSQN>
</imposto>
</det>
<det nItem="5">
<prod>
<cProd>X</cProd>
<cEAN>SEM GTIN</cEAN>
<xProd>OUTRO</xProd>
<NCM>22030000</NCM>
<CFOP>5102</CFOP>
<uCom>UN</uCom>
<qCom>3.0000</qCom>
<vUnCom>2.0000000000</vUnCom>
<vProd>6.00</vProd>
<cEANTrib>SEM GTIN</cEANTrib>
<uTrib>UN</uTrib>
<qTrib>3.0000</qTrib>
<vUnTrib>2.0000000000</vUnTrib>
<indTot>1</indTot>
</prod>
<imposto>
<ICMS>
<ICMS90>
<orig>2</orig>
<CST>90</CST>
<vICMSDeson>1.00</vICMSDeson>
<motDesICMS>9</motDesICMS>
<vICMSSTDeson>0.50</vICMSSTDeson>
<motDesICMSST>12</motDesICMSST>
</ICMS90>
</ICMS>
<PIS>
<PISOutr>
<CST>99</CST>
<qBCProd>3.0000</qBCProd>
<vAliqProd>0.1000</vAliqProd>
<vPIS>0.30</vPIS>
</PISOutr>
</PIS>
<COFINS>
<COFINSOutr>
<CST>99</CST>
<qBCProd>3.0000</qBCProd>
<vAliqProd>0.2000</vAliqProd>
<vCOFINS>0.60</vCOFINS>
</COFINSOutr>
</COFINS>
</imposto>
</det>
<total>
<ICMSTot>
<vBC>80025.31</vBC>
<vICMS>9604.56</vICMS>
<vICMSDeson>1.00</vICMSDeson>
<vFCPUFDest>0.25</vFCPUFDest>
<vICMSUFDest>1.52</vICMSUFDest>
<vICMSUFRemet>0.01</vICMSUFRemet>
<vFCP>0.51</vFCP>
<vBCST>100.00</vBCST>
<vST>8.00</vST>
<vFCPST>0.02</vFCPST>
<vFCPSTRet>4.00</vFCPSTRet>
<vProd>80417.27</vProd>
<vFrete>1.10</vFrete>
<vSeg>0.20</vSeg>
<vDesc>0.30</vDesc>
<vII>2.00</vII>
<vIPI>2.53</vIPI>
<vIPIDevol>1.26</vIPIDevol>
<vPIS>0.72</vPIS>
<vCOFINS>2.52</vCOFINS>
<vOutro>0.40</vOutro>
<vNF>80425.99</vNF>
<vTotTrib>5.55</vTotTrib>
</ICMSTot>
<ISSQNtot>
<vServ>150.00</vServ>
<vBC>150.01</vBC>
<vISS>7.50</vISS>
<vPIS>0.11</vPIS>
<vCOFINS>0.22</vCOFINS>
<dCompet>2024-01-15</dCompet>
<vDeducao>1.01</vDeducao>
<vOutro>2.01</vOutro>
<vDescIncond>3.01</vDescIncond>
<vDescCond>4.01</vDescCond>
<vISSRet>5.01</vISSRet>
<cRegTrib>5</cRegTrib>
</ISSQNtot>
<retTrib>
<vRetPIS>0.01</vRetPIS>
<vRetCOFINS>0.02</vRetCOFINS>
<vRetCSLL>0.03</vRetCSLL>
<vBCIRRF>0.04</vBCIRRF>
<vIRRF>0.05</vIRRF>
<vBCRetPrev>0.06</vBCRetPrev>
<vRetPrev>0.07</vRetPrev>
</retTrib>
</total>
<transp>
<modFrete>1</modFrete>
<transporta>
<CPF>98765432100</CPF>
<xNome>TRANSPORTES RAPIDOS</xNome>
<IE>ISENTO</IE>
<xEnder>RODOVIA 1 KM 2</xEnder>
<xMun>JUNDIAI</xMun>
<UF>SP</UF>
</transporta>
<retTransp>
<vServ>50.00</vServ>
<vBCRet>50.01</vBCRet>
<pICMSRet>12.00</pICMSRet>
<vICMSRet>6.00</vICMSRet>
<CFOP>5352</CFOP>
<cMunFG>3525904</cMunFG>
</retTransp>
<veicTransp>
<placa>ABC1D23</placa>
<UF>SP</UF>
<RNTC>RNTC001</RNTC>
</veicTransp>
<reboque>
<placa>XYZ9A87</placa>
<UF>MG</UF>
<RNTC>RNTC002</RNTC>
</reboque>
<reboque>
<placa>QWE4R56</placa>
<UF>RJ</UF>
</reboque>
<vagao>VAG-1</vagao>
<balsa>BAL-2</balsa>
<vol>
<qVol>2</qVol>
<esp>CAIXA</esp>
<marca>ACME</marca>
<nVol>1-2</nVol>
<pesoL>10.500</pesoL>
<pesoB>11.250</pesoB>
<lacres>
<nLacre>LAC1</nLacre>
</lacres>
<lacres>
<nLacre>LAC2</nLacre>
</lacres>
</vol>
<vol>
<qVol>1</qVol>
<esp>PALETE</esp>
</vol>
</transp>
<cobr>
<fat>
<nFat>FAT-1234</nFat>
<vOrig>80425.99</vOrig>
<vDesc>0.99</vDesc>
<vLiq>80425.00</vLiq>
</fat>
<dup>
<nDup>001</nDup>
<dVenc>2024-02-15</dVenc>
<vDup>40212.50</vDup>
</dup>
<dup>
<nDup>002</nDup>
<dVenc>2024-03-15</dVenc>
<vDup>40212.49</vDup>
</dup>
</cobr>
<pag>
<detPag>
<indPag>0</indPag>
<tPag>01</tPag>
<vPag>30000.00</vPag>
</detPag>
<detPag>
<indPag>1</indPag>
<tPag>03</tPag>
<xPag>CARTAO LOJA</xPag>
<vPag>50430.99</vPag>
<card>
<tpIntegra>1</tpIntegra>
<CNPJ>01425787000104</CNPJ>
<tBand>02</tBand>
<cAut>AUT123456</cAut>
</card>
</detPag>
<vTroco>5.00</vTroco>
</pag>
<infIntermed>
<CNPJ>03007331000141</CNPJ>
<idCadIntTran>vendedor-77</idCadIntTran>
</infIntermed>
<infAdic>
<infAdFisco>DOCUMENTO EMITIDO POR ME OU EPP</infAdFisco>
<infCpl>Pedido 77; entrega em horario comercial</infCpl>
<obsCont xCampo="Vendedor">
<xTexto>JOAO</xTexto>
</obsCont>
<obsCont xCampo="Caixa">
<xTexto>03</xTexto>
</obsCont>
<obsFisco xCampo="Regime">
<xTexto>ESPECIAL</xTexto>
</obsFisco>
<procRef>
<nProc>PROC-2024-1</nProc>
<indProc>1</indProc>
</procRef>
</infAdic>
<exporta>
<UFSaidaPais>SP</UFSaidaPais>
<xLocExporta>PORTO DE SANTOS</xLocExporta>
<xLocDespacho>RECINTO 1</xLocDespacho>
<UFEmbarq>PR</UFEmbarq>
<xLocEmbarq>PARANAGUA</xLocEmbarq>
</exporta>
<compra>
<xNEmp>EMP-1</xNEmp>
<xPed>PEDIDO-9</xPed>
<xCont>CONTRATO-3</xCont>
</compra>
<cana>
<safra>2023/2024</safra>
<ref>01/2024</ref>
<forDia dia="1">
<qtde>100.0000000000</qtde>
</forDia>
<forDia dia="2">
<qtde>150.5000000000</qtde>
</forDia>
<qTotMes>250.5000000000</qTotMes>
<qTotAnt>1000.0000000000</qTotAnt>
<qTotGer>1250.5000000000</qTotGer>
<deduc>
<xDed>TAXA</xDed>
<vDed>10.00</vDed>
</deduc>
<vFor>5000.00</vFor>
<vTotDed>10.01</vTotDed>
<vLiqFor>4990.00</vLiqFor>
</cana>
<infRespTec>
<CNPJ>44555666000177</CNPJ>
<xContato>SUPORTE</xContato>
<email>suporte@software.com.br</email>
<fone>1140041234</fone>
<idCSRT>01</idCSRT>
<hashCSRT>aWv6LeEM4X6u4+qBI2OYZ8grigw=</hashCSRT>
</infRespTec>
</infNFe>
<infNFeSupl>
<qrCode><![CDATA[https://www.homologacao.nfce.fazenda.sp.gov.br/qrcode?p=35240112345678000195550010000012341123456780|2|2|1|ABCDEF]]></qrCode>
<urlChave>https://www.homologacao.nfce.fazenda.sp.gov.br/consulta</urlChave>
</infNFeSupl>
<Signature xmlns="http://www.w3.org/2000/09/xmldsig#">
<SignedInfo>
<CanonicalizationMethod Algorithm="http://www.w3.org/TR/2001/REC-xml-c14n-20010315"/>
<SignatureMethod Algorithm="http://www.w3.org/2000/09/xmldsig#rsa-sha1"/>
<Reference URI="#NFe35240112345678000195550010000012341123456780">
<Transforms>
<Transform Algorithm="http://www.w3.org/2000/09/xmldsig#enveloped-signature"/>
<Transform Algorithm="http://www.w3.org/TR/2001/REC-xml-c14n-20010315"/>
</Transforms>
<DigestMethod Algorithm="http://www.w3.org/2000/09/xmldsig#sha1"/>
<DigestValue>dGVzdGUgZGUgZGlnZXN0bw==</DigestValue>
</Reference>
</SignedInfo>
<SignatureValue>QXNzaW5hdHVyYQ==</SignatureValue>
<KeyInfo>
<X509Data>
<X509Certificate>TUlJQ2VydGlmaWNhZG8=</X509Certificate>
</X509Data>
</KeyInfo>
</Signature>
</NFe>
<protNFe versao="4.00">
<infProt Id="ID135240000012345">
<tpAmb>2</tpAmb>
<verAplic>SP_NFE_PL009_V4</verAplic>
<chNFe>35240112345678000195550010000012341123456780</chNFe>
<dhRecbto>2024-01-15T10:21:00-03:00</dhRecbto>
<nProt>135240000012345</nProt>
<digVal>ZGlnVmFs</digVal>
<cStat>100</cStat>
<xMotivo>Autorizado o uso da NF-e</xMotivo>
<cMsg>7</cMsg>
<xMsg>Mensagem da SEFAZ</xMsg>
</infProt>
</protNFe>
</nfeProc>
)XML";

// The note on one line: every line break removed.
inline std::string EmUmaLinha(std::string_view xml) {
  // Reserves the full input size, since the result is never longer than the input.
  std::string r;
  r.reserve(xml.size());
  // Drops both CR and LF, so CR LF input collapses too. The blanks between tags vanish with them.
  // Every value in kNotaCompleta sits on one line, so no field's text changes.
  for (char c : xml)
    if (c != '\n' && c != '\r') r += c;
  // For kNotaCompleta, the result is the note with every tag adjacent to the next.
  return r;
}

// The note with CR LF line breaks, as the point of sale writes it on Windows.
inline std::string ComCRLF(std::string_view xml) {
  // Expects bare LF input, as kNotaCompleta is. Input that already holds CR LF would get a second
  // CR before each LF.
  std::string r;
  // This is an estimate that assumes a line break every 16 bytes or more: a 16,000-byte text
  // reserves 17,000. With more breaks, the string simply grows.
  r.reserve(xml.size() + xml.size() / 16);
  for (char c : xml) {
    // The CR goes before the LF it belongs to, giving the CR LF order.
    if (c == '\n') r += '\r';
    r += c;
  }
  // Each line break grows by one byte, so the length is the input size plus the count of LF.
  return r;
}

}  // namespace nfer_teste
