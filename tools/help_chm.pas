{ Compiles the help project (.hhp) into a .chm file with the chm library of Free Pascal.
  Its chmcmd names each context's topic by the absolute path of the source file, which a viewer
  finds only while the sources sit there; this compiler names it as the archive does ("a.html").
  Usage: help_chm project.hhp output.chm }
program help_chm;
{$mode objfpc}{$H+}
uses cwstring, Classes, SysUtils, chmwriter, chmfilewriter;

type
  THelpProject = class(TChmProject)
  public
    procedure WriteChm(AOutStream: TStream); override;
  end;

var
  Failed: Boolean = False;

procedure THelpProject.WriteChm(AOutStream: TStream);
var
  Writer: TChmWriter;
  Node: TChmContextNode;
  I: Integer;
begin
  LoadSiteMaps;
  if ScanHtmlContents then ScanHtml;
  Writer := TChmWriter.Create(AOutStream, False);
  try
    Writer.OnGetFileData := @GetData;
    Writer.OnLastFile := @LastFileAdded;
    Writer.FilesToCompress.AddStrings(Files);
    Writer.FilesToCompress.AddStrings(OtherFiles);
    Writer.DefaultPage := DefaultPage;
    Writer.Title := Title;
    Writer.DefaultFont := DefaultFont;
    Writer.FullTextSearch := MakeSearchable;
    Writer.HasBinaryTOC := False;
    Writer.HasBinaryIndex := MakeBinaryIndex;
    Writer.IndexName := IndexFileName;
    Writer.TocName := TableOfContentsFileName;
    Writer.LocaleID := LocaleID;
    for I := 0 to Files.Count - 1 do
    begin
      if not FileExists(ProjectDir + Files[I]) then Error(chmError, 'File ' + Files[I] + ' does not exist');
      Node := TChmContextNode(Files.Objects[I]);
      if Assigned(Node) and (Node.ContextNumber <> 0) then Writer.AddContext(Node.ContextNumber, Files[I]);
    end;
    if not Failed then Writer.Execute;
  finally
    Writer.Free;
  end;
end;

{ Errors and warnings stop the build; notes are only the compiler's chatter. }
procedure Report(Project: TChmProject; Kind: TChmProjectErrorKind; Msg: String; DetailLevel: Integer);
begin
  if Kind in [chmError, chmWarning] then
  begin
    WriteLn(StdErr, 'help_chm: ', ChmErrorKindText[Kind], ': ', Msg);
    Failed := True;
  end;
end;

var
  Project: THelpProject;
  Output: TMemoryStream;
begin
  if ParamCount <> 2 then
  begin
    WriteLn(StdErr, 'Usage: help_chm project.hhp output.chm');
    Halt(2);
  end;
  Project := THelpProject.Create;
  Output := TMemoryStream.Create;
  try
    Project.OnError := @Report;
    Project.LoadFromHhp(ParamStr(1), False);
    Project.WriteChm(Output);
    Project.ShowUndefinedAnchors;
    if Failed then Halt(1);
    Output.SaveToFile(ParamStr(2));
  finally
    Output.Free;
    Project.Free;
  end;
end.
