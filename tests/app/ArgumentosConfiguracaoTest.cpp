// Command line and settings file.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "app/Argumentos.h"
#include "app/ConexaoBanco.h"
#include "app/Configuracao.h"
#include "app/Erros.h"

namespace {

QStringList Args(const std::vector<const char *> &resto) {
  QStringList l{QStringLiteral("comunicador")};
  for (const char *a : resto) l << QString::fromUtf8(a);
  return l;
}

struct TCasoFirebird {
  std::vector<const char *> Argumentos;
  bool Firebird;
};

TEST(Argumentos, FirebirdSoComoPrimeiroOuSegundoArgumento) {
  const TCasoFirebird casos[] = {
      {{}, false},
      {{"-firebird"}, true},
      {{"-FireBird"}, true},
      {{"-FIREBIRD", "x"}, true},
      {{"qualquer", "-fIrEbIrD"}, true},
      {{"--sem-janela", "-firebird"}, true},
      {{"a", "b", "-firebird"}, false},  // third argument
      {{"--firebird"}, false},           // extra leading dash
      {{"firebird"}, false},
      {{"-firebird "}, false},
      {{"-firebirds"}, false},
      {{"-f\xC4\xB0rebird"}, false},  // dotted capital I is not an ASCII letter
  };
  for (const TCasoFirebird &c : casos) {
    const QStringList l = Args(c.Argumentos);
    EXPECT_EQ(EscolheFirebird(l), c.Firebird) << l.join(u' ').toStdString();
    EXPECT_EQ(InterpretarArgumentos(l).Banco,
              c.Firebird ? TTipoBanco::Firebird : TTipoBanco::SQLServer)
        << l.join(u' ').toStdString();
  }
}

TEST(Argumentos, OpcoesDoPrograma) {
  TArgumentos a = InterpretarArgumentos(Args({"-firebird", "--config", "/x/y.ini", "--uma-vez"}));
  EXPECT_TRUE(a.Erro.isEmpty());
  EXPECT_EQ(a.Banco, TTipoBanco::Firebird);
  EXPECT_EQ(a.ArquivoConfig, QStringLiteral("/x/y.ini"));
  EXPECT_TRUE(a.UmaVez);
  EXPECT_FALSE(a.SemJanela);

  a = InterpretarArgumentos(Args({"--sem-janela", "--config=/c.ini", "--mostrar"}));
  EXPECT_TRUE(a.SemJanela);
  EXPECT_TRUE(a.Mostrar);
  EXPECT_EQ(a.ArquivoConfig, QStringLiteral("/c.ini"));
  EXPECT_EQ(a.Banco, TTipoBanco::SQLServer);

  // With --config first, "-firebird" is the third argument and selects nothing.
  a = InterpretarArgumentos(Args({"--config", "/c.ini", "-firebird"}));
  EXPECT_EQ(a.Banco, TTipoBanco::SQLServer);
  ASSERT_EQ(a.Avisos.size(), 1);

  EXPECT_FALSE(InterpretarArgumentos(Args({"--config"})).Erro.isEmpty());
  EXPECT_FALSE(InterpretarArgumentos(Args({"--config="})).Erro.isEmpty());
  EXPECT_EQ(InterpretarArgumentos(Args({"--sem-janelas"})).Erro,
            QStringLiteral("Opção desconhecida: --sem-janelas"));
  // Toolkit options pass through.
  a = InterpretarArgumentos(Args({"-platform", "offscreen"}));
  EXPECT_TRUE(a.Erro.isEmpty());
  EXPECT_EQ(a.Avisos.size(), 2);
}

TEST(Configuracao, PadroesSaoOsDaInstalacaoDoPdv) {
  const TConfiguracao c;
  EXPECT_EQ(c.SQLServer.Database, QStringLiteral("DATPDV"));
  EXPECT_EQ(c.SQLServer.User_Name, QStringLiteral("sa"));
  EXPECT_EQ(c.SQLServer.Server, QStringLiteral("localhost\\SQLEXPRESS"));
  EXPECT_TRUE(c.SQLServer.OSAuthent);
  EXPECT_GT(c.SQLServer.LoginTimeout, 0);
  EXPECT_EQ(c.Firebird.Server, QStringLiteral("localhost"));
  EXPECT_EQ(c.Firebird.User_Name, QStringLiteral("SYSDBA"));
  EXPECT_EQ(c.Firebird.Password, QStringLiteral("pondlight"));
  EXPECT_TRUE(c.Firebird.Database.endsWith(QStringLiteral("DATPDV.FDB")));
  EXPECT_TRUE(c.PastaLog.isEmpty());
  // One sale at a time, as the POS installation has always sent them.
  EXPECT_FALSE(c.Ciclo.LoteAssincrono);
  EXPECT_EQ(c.Ciclo.EsperaVenda, 10000);
}

TEST(Configuracao, LoteAssincrono) {
  const TConfiguracao c = InterpretarConfiguracao(
      "[Ciclo]\nLoteAssincrono = Sim\nTamanhoLote = 20\nEsperaRecibo = 0\nTentativasRecibo = 3\n"
      "EsperaConsumoIndevido = 5\nEsperaConsumoIndevidoMaxima = 40\n",
      QStringLiteral("x.ini"));
  EXPECT_TRUE(c.Ciclo.LoteAssincrono);
  EXPECT_EQ(c.Ciclo.TamanhoLote, 20);
  EXPECT_EQ(c.Ciclo.EsperaRecibo, 0);
  EXPECT_EQ(c.Ciclo.TentativasRecibo, 3);
  EXPECT_EQ(c.Ciclo.EsperaConsumoIndevido, 5);
  EXPECT_EQ(c.Ciclo.EsperaConsumoIndevidoMaxima, 40);
  EXPECT_TRUE(c.Avisos.isEmpty());
}

TEST(Configuracao, LeArquivoSemEscapesEComChavesSemCaixa) {
  const QByteArray ini =
      "\xEF\xBB\xBF; comentario\n"
      "[firebird]\n"
      "server =\n"
      "DATABASE = C:\\Orvanta\\PDV\\BD\\DATPDV.FDB\n"
      "Password = \" s3nh@;x \"\n"
      "\r\n"
      "[SQLServer]\r\n"
      "OSAuthent = No\r\n"
      "LoginTimeout = 7\r\n"
      "Port = 1433\r\n"
      "# outro comentario\n"
      "Servidor = errado\n"
      "[Log]\n"
      "Pasta = /var/log/comunicador\n";
  const TConfiguracao c = InterpretarConfiguracao(ini, QStringLiteral("teste.ini"));
  EXPECT_TRUE(c.Firebird.Server.isEmpty());
  EXPECT_EQ(c.Firebird.Database, QStringLiteral("C:\\Orvanta\\PDV\\BD\\DATPDV.FDB"));
  EXPECT_EQ(c.Firebird.Password, QStringLiteral(" s3nh@;x "));
  EXPECT_EQ(c.Firebird.User_Name, QStringLiteral("SYSDBA"));  // untouched default
  EXPECT_FALSE(c.SQLServer.OSAuthent);
  EXPECT_EQ(c.SQLServer.LoginTimeout, 7);
  EXPECT_EQ(c.SQLServer.Port, QStringLiteral("1433"));
  EXPECT_EQ(c.PastaLog, QStringLiteral("/var/log/comunicador"));
  ASSERT_EQ(c.Avisos.size(), 1);
  EXPECT_EQ(
      c.Avisos[0],
      QStringLiteral("Chave desconhecida ignorada em teste.ini, linha 12: [SQLServer] Servidor"));
}

TEST(Configuracao, ChaveRepetidaValeAPrimeiraComAviso) {
  const TConfiguracao c =
      InterpretarConfiguracao("[Log]\nPasta = /a\npasta = /b\n", QStringLiteral("x.ini"));
  EXPECT_EQ(c.PastaLog, QStringLiteral("/a"));
  ASSERT_EQ(c.Avisos.size(), 1);
  EXPECT_EQ(
      c.Avisos[0],
      QStringLiteral("Chave repetida ignorada em x.ini, linha 3: [Log] pasta (vale a primeira)"));
}

TEST(Configuracao, ValoresInvalidosSaoRecusados) {
  const char *ruins[] = {
      "[SQLServer]\nLoginTimeout = dez\n",
      "[SQLServer]\nOSAuthent = talvez\n",
      "[Firebird]\nPort = 70000\n",
      "[Firebird\nServer=x\n",
      "[Firebird]\nsem igual\n",
      // The authority refuses batches of more than 50 notes.
      "[Ciclo]\nTamanhoLote = 51\n",
      "[Ciclo]\nTamanhoLote = 0\n",
      "[Ciclo]\nEsperaRecibo = -1\n",
  };
  for (const char *ini : ruins)
    EXPECT_THROW(InterpretarConfiguracao(ini, QStringLiteral("x.ini")), EConfiguracao) << ini;
  try {
    InterpretarConfiguracao("[Firebird]\nServer=x\nsem igual\n", QStringLiteral("x.ini"));
    FAIL() << "sem exceção";
  } catch (const EConfiguracao &e) {
    EXPECT_STREQ(e.what(),
                 "Linha inválida em x.ini, linha 3: \"sem igual\" (esperado Chave=valor).");
  }
}

// The technical responsible of rebuilt notes: defaults of the software
// house, punctuation dropped, values the authority would refuse rejected.
TEST(Configuracao, ResponsavelTecnico) {
  const TConfiguracao padrao;
  EXPECT_EQ(padrao.RespTec.CNPJ, QStringLiteral("47073152000188"));
  EXPECT_FALSE(padrao.RespTec.Contato.isEmpty());
  EXPECT_TRUE(padrao.RespTec.Email.contains(u'@'));
  EXPECT_EQ(padrao.RespTec.Fone, QStringLiteral("6533221100"));

  const TConfiguracao c = InterpretarConfiguracao(
      "[RespTec]\nCNPJ = 11.222.333/0001-81\nContato = Fulano\nEmail = a@b.com.br\n"
      "Fone = (11) 3333-4444\n",
      QStringLiteral("x.ini"));
  EXPECT_EQ(c.RespTec.CNPJ, QStringLiteral("11222333000181"));
  EXPECT_EQ(c.RespTec.Contato, QStringLiteral("Fulano"));
  EXPECT_EQ(c.RespTec.Email, QStringLiteral("a@b.com.br"));
  EXPECT_EQ(c.RespTec.Fone, QStringLiteral("1133334444"));
  EXPECT_TRUE(c.Avisos.isEmpty());

  const char *ruins[] = {
      "[RespTec]\nCNPJ = 11222333000182\n",  // check digit
      "[RespTec]\nCNPJ = 1122233300018\n",   // 13 digits
      "[RespTec]\nFone = 12345\n",          "[RespTec]\nFone = 123456789012345\n",
      "[RespTec]\nContato = X\n",           "[RespTec]\nEmail = a@b\n",
  };
  for (const char *ini : ruins)
    EXPECT_THROW(InterpretarConfiguracao(ini, QStringLiteral("x.ini")), EConfiguracao) << ini;
}

TEST(Configuracao, ArquivoAusente) {
  testsupport::TempDir dir;
  const QString arquivo = QString::fromStdString((dir / "nao-existe.ini").string());
  EXPECT_EQ(LerConfiguracao(arquivo, false).Firebird.Password, QStringLiteral("pondlight"));
  try {
    LerConfiguracao(arquivo, true);
    FAIL() << "deveria falhar";
  } catch (const EConfiguracao &e) {
    EXPECT_EQ(std::string(e.what()),
              "Arquivo de configuração não encontrado: " + (dir / "nao-existe.ini").string());
  }
}

TEST(ConexaoBanco, StringOdbcDoSqlServer) {
  TConfigSQLServer s;
  EXPECT_EQ(TConexaoBanco::StringConexaoODBC(s),
            QStringLiteral("DRIVER={FreeTDS};SERVER=localhost\\SQLEXPRESS;DATABASE=DATPDV;"
                           "Trusted_Connection=Yes;TDS_Version=7.4;ClientCharset=UTF-8"));
  s.OSAuthent = false;
  s.Password = QStringLiteral("a;b}c");
  s.Port = QStringLiteral("1433");
  const QString conexao = TConexaoBanco::StringConexaoODBC(s);
  EXPECT_TRUE(conexao.contains(QStringLiteral(";PORT=1433;"))) << conexao.toStdString();
  EXPECT_TRUE(conexao.contains(QStringLiteral(";UID=sa;PWD={a;b}}c};"))) << conexao.toStdString();
  EXPECT_FALSE(conexao.contains(QStringLiteral("Trusted_Connection")));
  const QString oculta = TConexaoBanco::OcultarSenhaODBC(conexao);
  EXPECT_FALSE(oculta.contains(QStringLiteral("a;b"))) << oculta.toStdString();
  EXPECT_TRUE(oculta.contains(QStringLiteral("PWD=***;TDS_Version")));

  s.ConnectionString = QStringLiteral("DSN=pdv;Password=x1");
  EXPECT_EQ(TConexaoBanco::StringConexaoODBC(s), QStringLiteral("DSN=pdv;Password=x1"));
}

TEST(ConexaoBanco, DescricaoNuncaMostraSenha) {
  TConfiguracao cfg;
  cfg.Firebird.Password = QStringLiteral("segredo-fb");
  cfg.SQLServer.Password = QStringLiteral("segredo-ss");
  cfg.SQLServer.OSAuthent = false;
  EXPECT_EQ(
      TConexaoBanco(TTipoBanco::Firebird, cfg).Descricao(),
      QStringLiteral("Firebird (servidor localhost, arquivo ") + cfg.Firebird.Database + u')');
  EXPECT_EQ(TConexaoBanco(TTipoBanco::SQLServer, cfg).Descricao(),
            QStringLiteral("SQL Server (servidor localhost\\SQLEXPRESS, banco DATPDV)"));
  cfg.SQLServer.ConnectionString = QStringLiteral("DRIVER={FreeTDS};PWD=segredo-ss");
  const QString odbc = TConexaoBanco(TTipoBanco::SQLServer, cfg).Descricao();
  EXPECT_FALSE(odbc.contains(QStringLiteral("segredo"))) << odbc.toStdString();
  cfg.Firebird.Server.clear();
  cfg.Firebird.Database = QStringLiteral("/dados/DATPDV.FDB");
  EXPECT_EQ(TConexaoBanco(TTipoBanco::Firebird, cfg).Descricao(),
            QStringLiteral("Firebird (arquivo /dados/DATPDV.FDB, motor embarcado)"));
}

}  // namespace
