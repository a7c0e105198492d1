// Coded fields of the consumption-tax reform (IBS, CBS and IS; layout PL_010
// of the NF-e 4.00), in the table pattern of Enums.h: one table per type
// serves both directions, and a text outside it reads as the first value.
//
// Every field here is optional in the layout, so each type starts with a
// value whose text is empty: a member left at it is not written, and a note
// without the field reads back to it.
//
// Codes whose meaning the technical notes at hand do not give are named by
// their code (togCodigo3, tazCodigo1, ...).
#pragma once

#include "nfe/model/EnumTable.h"

// clang-format off

// ide/tpNFDebito: kind of debit note (finNFe 6).
#define NFE_LISTA_tpNFDebito(X)                                                             \
  X(tndNenhum, "") X(tndTransfCreditoCooperativa, "01") X(tndAnulacaoCredito, "02")       \
  X(tndDebitoNaoProcessado, "03") X(tndMultaJuros, "04") X(tndTransfCreditoSucessao, "05") \
  X(tndPagamentoAntecipado, "06") X(tndPerdaEstoque, "07") X(tndDesenquadramentoSN, "08")
NFE_ENUM_COM_TEXTO(TtpNFDebito, NFE_LISTA_tpNFDebito)

// ide/tpNFCredito: kind of credit note (finNFe 5).
#define NFE_LISTA_tpNFCredito(X)                                                                \
  X(tncNenhum, "") X(tncMultaJuros, "01") X(tncCreditoPresumidoZFM, "02")                      \
  X(tncRetornoRecusaEntrega, "03") X(tncReducaoValores, "04") X(tncTransfCreditoSucessao, "05") \
  X(tncRetornoRecusaParcial, "06")
NFE_ENUM_COM_TEXTO(TtpNFCredito, NFE_LISTA_tpNFCredito)

// ide/gCompraGov/tpEnteGov: the government body that buys.
#define NFE_LISTA_tpEnteGov(X)                                                        \
  X(tegNenhum, "") X(tegUniao, "1") X(tegEstado, "2") X(tegDistritoFederal, "3") \
  X(tegMunicipio, "4") X(tegConsorcioPublico, "5") X(tegComiteGestorIBS, "6")
NFE_ENUM_COM_TEXTO(TtpEnteGov, NFE_LISTA_tpEnteGov)

// ide/gCompraGov/tpOperGov: the operation with the government body.
#define NFE_LISTA_tpOperGov(X)                                                         \
  X(togNenhum, "") X(togFornecimento, "1") X(togRecebimentoPagamento, "2")        \
  X(togCodigo3, "3") X(togCodigo4, "4")
NFE_ENUM_COM_TEXTO(TtpOperGov, NFE_LISTA_tpOperGov)

// prod/tpCredPresIBSZFM and gCredPresIBSZFM/tpCredPresIBSZFM: presumed IBS
// credit in the Manaus free zone (art. 450 of LC 214/25).
#define NFE_LISTA_tpCredPresIBSZFM(X)                                                       \
  X(tcpNenhum, "") X(tcpSemCreditoPresumido, "0") X(tcpBensConsumoFinal, "1")          \
  X(tcpBensCapital, "2") X(tcpBensIntermediarios, "3") X(tcpBensInformatica, "4")
NFE_ENUM_COM_TEXTO(TtpCredPresIBSZFM, NFE_LISTA_tpCredPresIBSZFM)

// prod/indBemMovelUsado: a used movable good bought from a non-taxpayer.
#define NFE_LISTA_indBemMovelUsado(X) X(ibmNenhum, "") X(ibmBemMovelUsado, "1")
NFE_ENUM_COM_TEXTO(TindBemMovelUsado, NFE_LISTA_indBemMovelUsado)

// IBSCBS/indDoacao: the operation is a donation.
#define NFE_LISTA_indDoacao(X) X(idoNenhum, "") X(idoDoacao, "1")
NFE_ENUM_COM_TEXTO(TindDoacao, NFE_LISTA_indDoacao)

// gCBS/gALCZFMCBS/tpALCZFMCBS: how the zero CBS rate of the free-trade
// areas applies.
#define NFE_LISTA_tpALCZFMCBS(X) X(tazNenhum, "") X(tazCodigo1, "1") X(tazCodigo2, "2")
NFE_ENUM_COM_TEXTO(TtpALCZFMCBS, NFE_LISTA_tpALCZFMCBS)

// clang-format on
