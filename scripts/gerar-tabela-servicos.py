#!/usr/bin/env python3
"""Gera resources/FiscalNFeServicos.ini (tabela de enderecos dos servicos web).

Uso:
    python3 scripts/gerar-tabela-servicos.py ENDERECOS.csv
            [--autorizadores AUTORIZADORES.csv] [-o SAIDA.ini | -o -]

ENDERECOS.csv tem as colunas uf,modelo,ambiente,servico,url (ambiente 1 =
producao, 2 = homologacao).  As linhas de cada UF trazem o endereco ja
resolvido (o do autorizador que atende a UF); as linhas das autoridades
(SVRS, SVAN, SVCAN, SVCRS, AN e as UFs com servidor proprio) trazem os seus.
AUTORIZADORES.csv (uf,modelo,autorizador) diz quem atende cada UF; quando nao
e dado, usa-se o authorizer_by_state.csv da mesma pasta, e na falta dele o
autorizador e deduzido comparando os enderecos da UF com os do SVRS e do SVAN.

Uma UF atendida por outra autoridade recebe "Usar=" apontando para a secao da
autoridade; um endereco da UF que difira do da autoridade fica escrito na
propria secao (e e avisado), de modo que toda linha do CSV continua valendo.
A saida e deterministica: o mesmo CSV gera sempre o mesmo arquivo.
"""

import argparse
import csv
import os
import sys
import tempfile

UFS = ["AC", "AL", "AM", "AP", "BA", "CE", "DF", "ES", "GO", "MA", "MG", "MS", "MT", "PA",
       "PB", "PE", "PI", "PR", "RJ", "RN", "RO", "RR", "RS", "SC", "SE", "SP", "TO"]

MODELOS = {"55": "NFe", "65": "NFCe"}
AMBIENTES = {"1": "P", "2": "H"}

# Nome da autoridade no CSV -> nome usado nas secoes.
AUTORIDADES = {"SVRS": "SVRS", "SVAN": "SVAN", "SVCAN": "SVC-AN", "SVC-AN": "SVC-AN",
               "SVCRS": "SVC-RS", "SVC-RS": "SVC-RS", "AN": "AN"}

# Autoridades com secao propria, por modelo, na ordem em que aparecem.
AUTORIDADES_DO_MODELO = {
    "NFe": ["SVAN", "SVRS", "SVC-AN", "SVC-RS", "AN"],
    "NFCe": ["SVAN", "SVRS"],
}

# Servico no CSV -> chave da tabela, na ordem em que as chaves sao escritas.
CHAVES = [
    ("NFeAutorizacao4", "NFeAutorizacao_4.00"),
    ("NFeRetAutorizacao4", "NFeRetAutorizacao_4.00"),
    ("NFeConsultaProtocolo4", "NfeConsultaProtocolo_4.00"),
    ("NFeStatusServico4", "NfeStatusServico_4.00"),
    ("NFeRecepcaoEvento4", "RecepcaoEvento_4.00"),
    ("NFeInutilizacao4", "NfeInutilizacao_4.00"),
    ("NfeConsultaQR", "URL-QRCode"),
    ("urlChave", "URL-ConsultaNFCe"),
]
CHAVE_DO_SERVICO = {s.upper(): k for s, k in CHAVES}
ORDEM_DA_CHAVE = {k: i for i, (_, k) in enumerate(CHAVES)}
# Os enderecos do QR Code e da consulta por chave sao sempre da propria UF,
# mesmo quando os servicos sao de outra autoridade.
CHAVES_DA_UF = {"URL-QRCode", "URL-ConsultaNFCe"}

# Nomes padronizados dos servicos da versao 4.00 (WSDL e operacao).  A acao
# SOAP e o namespace da NF-e + "/wsdl/" + WSDL + operacao.
NAMESPACE_WSDL = "http://www.portalfiscal.inf.br/nfe/wsdl/"
WSDL_V4 = [
    ("NFeAutorizacao_4.00", "NFeAutorizacao4", "/nfeAutorizacaoLote"),
    ("NFeRetAutorizacao_4.00", "NFeRetAutorizacao4", "/nfeRetAutorizacaoLote"),
    ("NfeConsultaProtocolo_4.00", "NFeConsultaProtocolo4", "/nfeConsultaNF"),
    ("NfeStatusServico_4.00", "NFeStatusServico4", "/nfeStatusServicoNF"),
    ("RecepcaoEvento_4.00", "NFeRecepcaoEvento4", "/nfeRecepcaoEvento"),
    ("NfeInutilizacao_4.00", "NFeInutilizacao4", "/nfeInutilizacaoNF"),
]
# Secoes de acao SOAP referenciadas por UF e modelo (as demais ficam na
# tabela sem referencia, para quem precisar apontar uma secao para elas).
SOAP_ACTION_DA_SECAO = {("NFe", "BA"): "SOAP_V4_BA"}


class ErroDeDados(Exception):
    pass


def ler_csv(caminho):
    with open(caminho, newline="", encoding="utf-8-sig") as f:
        leitor = csv.DictReader(f)
        if leitor.fieldnames is None:
            raise ErroDeDados(f"{caminho}: arquivo vazio")
        campos = [c.strip().lower() for c in leitor.fieldnames]
        leitor.fieldnames = campos
        for numero, linha in enumerate(leitor, start=2):
            yield numero, {k: (v or "").strip() for k, v in linha.items() if k}


def nome_da_autoridade(uf):
    uf = uf.upper()
    if uf in UFS:
        return uf
    if uf in AUTORIDADES:
        return AUTORIDADES[uf]
    return None


def ler_enderecos(caminho):
    """{(modelo, autoridade, ambiente): {chave: url}}"""
    tabela = {}
    for numero, linha in ler_csv(caminho):
        for campo in ("uf", "modelo", "ambiente", "servico", "url"):
            if campo not in linha:
                raise ErroDeDados(f"{caminho}: falta a coluna {campo}")
        autoridade = nome_da_autoridade(linha["uf"])
        modelo = MODELOS.get(linha["modelo"])
        ambiente = AMBIENTES.get(linha["ambiente"])
        chave = CHAVE_DO_SERVICO.get(linha["servico"].upper())
        url = linha["url"]
        if autoridade is None:
            raise ErroDeDados(f"{caminho}:{numero}: UF ou autoridade desconhecida: {linha['uf']}")
        if modelo is None:
            raise ErroDeDados(f"{caminho}:{numero}: modelo desconhecido: {linha['modelo']}")
        if ambiente is None:
            raise ErroDeDados(f"{caminho}:{numero}: ambiente desconhecido: {linha['ambiente']}")
        if chave is None:
            raise ErroDeDados(f"{caminho}:{numero}: servico desconhecido: {linha['servico']}")
        if not url or any(c in url for c in "\r\n;[]") or not url.isascii():
            raise ErroDeDados(f"{caminho}:{numero}: endereco invalido: {url!r}")
        secao = tabela.setdefault((modelo, autoridade, ambiente), {})
        anterior = secao.get(chave)
        if anterior is not None and anterior != url:
            raise ErroDeDados(f"{caminho}:{numero}: {chave} de {linha['uf']}/{linha['modelo']}/"
                              f"{linha['ambiente']} repetido com outro endereco")
        secao[chave] = url
    return tabela


def ler_autorizadores(caminho):
    """{(modelo, uf): autoridade}"""
    resultado = {}
    for numero, linha in ler_csv(caminho):
        modelo = MODELOS.get(linha.get("modelo", ""))
        uf = linha.get("uf", "").upper()
        autorizador = nome_da_autoridade(linha.get("autorizador", ""))
        if modelo is None or uf not in UFS or autorizador is None:
            raise ErroDeDados(f"{caminho}:{numero}: linha invalida: {linha}")
        resultado[(modelo, uf)] = autorizador
    return resultado


def servicos(secao):
    return {k: v for k, v in secao.items() if k not in CHAVES_DA_UF}


def deduzir_autorizador(tabela, modelo, uf):
    for autoridade in ("SVRS", "SVAN"):
        iguais = True
        for ambiente in AMBIENTES.values():
            proprios = servicos(tabela.get((modelo, uf, ambiente), {}))
            da_autoridade = servicos(tabela.get((modelo, autoridade, ambiente), {}))
            if not proprios or proprios != da_autoridade:
                iguais = False
        if iguais:
            return autoridade
    return uf


def montar(tabela, autorizadores, avisos):
    linhas = [
        "; Enderecos dos servicos web da NF-e (modelo 55) e da NFC-e (modelo 65), layout 4.00.",
        "; Gerado por scripts/gerar-tabela-servicos.py a partir da planilha de enderecos;",
        "; para atualizar, gere de novo em vez de editar a mao.",
        ";",
        "; Secao: <modelo>_<autoridade>_<ambiente>  (modelo NFe ou NFCe; ambiente P = producao,",
        ";        H = homologacao; autoridade = UF, SVRS, SVAN, SVC-AN, SVC-RS ou AN)",
        "; Chaves: <servico>_<versao>=endereco   Usar=secao consultada para o que faltar aqui",
        ";        URL-QRCode, URL-ConsultaNFCe = QR Code e consulta por chave da NFC-e (da UF)",
        ";        SoapAction, WSDL = secao com a acao SOAP / o nome WSDL de cada servico",
        "",
    ]

    def escrever_secao(nome, chaves, comentario=None, extras=()):
        if comentario:
            linhas.append(f"; {comentario}")
        linhas.append(f"[{nome}]")
        for chave, valor in extras:
            linhas.append(f"{chave}={valor}")
        for chave in sorted(chaves, key=lambda k: ORDEM_DA_CHAVE[k]):
            linhas.append(f"{chave}={chaves[chave]}")
        linhas.append("")

    for modelo in ("NFe", "NFCe"):
        linhas.append(f"; ---------------- {modelo}: UFs ----------------")
        linhas.append("")
        for uf in UFS:
            if (modelo, uf) in autorizadores:
                autorizador = autorizadores[(modelo, uf)]
            else:
                autorizador = deduzir_autorizador(tabela, modelo, uf)
            if autorizador not in UFS and autorizador not in AUTORIDADES_DO_MODELO[modelo]:
                raise ErroDeDados(f"{uf}/{modelo}: o autorizador {autorizador} nao tem secao de {modelo}")
            for ambiente in ("P", "H"):
                proprias = tabela.get((modelo, uf, ambiente), {})
                nome = f"{modelo}_{uf}_{ambiente}"
                extras = []
                soap = SOAP_ACTION_DA_SECAO.get((modelo, uf))
                if soap:
                    extras.append(("SoapAction", soap))
                if autorizador == uf:
                    escrever_secao(nome, proprias, extras=extras)
                    continue
                destino = f"{modelo}_{autorizador}_{ambiente}"
                da_autoridade = tabela.get((modelo, autorizador, ambiente), {})
                chaves = {}
                for chave, url in proprias.items():
                    if chave in CHAVES_DA_UF:
                        chaves[chave] = url
                    elif da_autoridade.get(chave) != url:
                        avisos.append(f"{nome}: {chave} difere de {destino}; "
                                      f"mantido o endereco da UF ({url})")
                        chaves[chave] = url
                extras.append(("Usar", destino))
                comentario = f"{uf}: servicos do {autorizador}" if ambiente == "P" else None
                escrever_secao(nome, chaves, comentario, extras)
        linhas.append(f"; ---------------- {modelo}: autoridades ----------------")
        linhas.append("")
        for autoridade in AUTORIDADES_DO_MODELO[modelo]:
            for ambiente in ("P", "H"):
                chaves = tabela.get((modelo, autoridade, ambiente), {})
                comentario = None
                if not chaves and ambiente == "P":
                    comentario = f"{autoridade}: nenhum servico de {modelo} nesta tabela"
                escrever_secao(f"{modelo}_{autoridade}_{ambiente}", chaves, comentario)

    # Linhas de autoridades que nao tem secao no modelo (por exemplo SVC-AN da
    # NFC-e) seriam perdidas sem aviso: recuse.
    for (modelo, autoridade, ambiente) in sorted(tabela):
        if autoridade not in UFS and autoridade not in AUTORIDADES_DO_MODELO[modelo]:
            raise ErroDeDados(f"a autoridade {autoridade} nao tem secao de {modelo} nesta tabela")

    linhas.append("; ---------------- acoes SOAP e nomes WSDL (servicos 4.00) ----------------")
    linhas.append("; Valores padronizados: a acao SOAP completa; o nome WSDL vai depois de")
    linhas.append("; <namespace da NF-e>/wsdl/.  Uma secao de UF usa uma delas com SoapAction= ou WSDL=.")
    linhas.append("")
    for nome in ("SOAP_V4", "SOAP_V4_SP", "SOAP_V4_BA"):
        linhas.append(f"[{nome}]")
        for chave, wsdl, operacao in WSDL_V4:
            linhas.append(f"{chave}={NAMESPACE_WSDL}{wsdl}{operacao}")
        linhas.append("")
    for nome in ("WSDL_V4", "WSDL_V4_SP"):
        linhas.append(f"[{nome}]")
        for chave, wsdl, _ in WSDL_V4:
            linhas.append(f"{chave}={wsdl}")
        linhas.append("")

    while linhas and linhas[-1] == "":
        linhas.pop()
    return "\n".join(linhas) + "\n"


def gravar(caminho, texto):
    pasta = os.path.dirname(os.path.abspath(caminho))
    os.makedirs(pasta, exist_ok=True)
    fd, temporario = tempfile.mkstemp(prefix=".tabela-", suffix=".tmp", dir=pasta)
    try:
        # mkstemp makes the file private; the table is a source file like any other.
        os.fchmod(fd, 0o644)
        with os.fdopen(fd, "w", encoding="ascii", newline="\n") as f:
            f.write(texto)
        os.replace(temporario, caminho)
    except BaseException:
        try:
            os.unlink(temporario)
        except FileNotFoundError:
            pass
        raise


def main(argv):
    raiz = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser = argparse.ArgumentParser(description="Gera a tabela de enderecos FiscalNFeServicos.ini")
    parser.add_argument("enderecos", help="CSV uf,modelo,ambiente,servico,url")
    parser.add_argument("--autorizadores", help="CSV uf,modelo,autorizador "
                        "(padrao: authorizer_by_state.csv na pasta do primeiro CSV)")
    parser.add_argument("-o", "--saida", default=os.path.join(raiz, "resources", "FiscalNFeServicos.ini"),
                        help="arquivo gerado; '-' escreve na saida padrao")
    args = parser.parse_args(argv)

    try:
        tabela = ler_enderecos(args.enderecos)
        caminho_autorizadores = args.autorizadores
        if caminho_autorizadores is None:
            vizinho = os.path.join(os.path.dirname(os.path.abspath(args.enderecos)),
                                   "authorizer_by_state.csv")
            if os.path.exists(vizinho):
                caminho_autorizadores = vizinho
        autorizadores = ler_autorizadores(caminho_autorizadores) if caminho_autorizadores else {}
        avisos = []
        texto = montar(tabela, autorizadores, avisos)
    except (OSError, ErroDeDados) as erro:
        print(f"gerar-tabela-servicos: {erro}", file=sys.stderr)
        return 1
    for aviso in avisos:
        print(f"gerar-tabela-servicos: aviso: {aviso}", file=sys.stderr)

    if args.saida == "-":
        sys.stdout.write(texto)
    else:
        gravar(args.saida, texto)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
