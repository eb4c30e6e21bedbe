System
{
	DrawMode Line
	Texture fx/spark.png
	Count 24
	Speed 1.5
	SpeedVar 0.5
	LifeVar 0.5
	Pitch 0
	PitchVar 40
	YawVar 360
	Size 0.05
	BlendDst One
	KeyCount 2
	Key0 RGBA(120,220,255,255)
	Key1 RGBA(40,80,255,0)
	Force Twirl
	{
		Force 2
	}
}
