var G_pageIndex = 0;
var G_objectList = new Array(1);
function VscreenInit()
{
G_objectList[0] =
{
objType:"VerticalSlider", objName:"V_1", 
x:40, y:60, width:60, height:200,
fontSize:15, objColor:"DimGrey", borderColor:"Black", textColor:"White",
numParam:1,
device:[0x00000000004D],
modName:["PanelGain"],
modType:[3],
modNum:[3],
channel:[2],
aux:[0],
param:[1],
max:120, min:-600, step:5,
nonControl:false,
uimax:120, uimin:-600, uistep:5, unit:"dB", showunit:true, precision:1
};
VobjectListInit();
}
